// The television's PIN prompts, forgot dialogs and launch page under Xvfb
// with real remote keys, over the process-wide adult lock on memory storage.
#include "support/testmain.h"
#include "ui/viewtestkit.h"
#include "tv/ui/kit/dialogs/tvmessenger.h"
#include "tv/ui/kit/tvkeysupport.h"
#include "tv/ui/kit/tvpinfixture.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlExpression>
#include <QRegularExpression>

namespace tst_tvpinscreens {

using namespace zelvo;

namespace {

const QString kPin = QStringLiteral("2468");
const QString kPrompt = QStringLiteral("Enter the PIN for adult content.");

const QByteArray kDialogWindow = R"(
import QtQuick
import Zelvo.Tv.Kit
Window {
    id: root
    width: 1280; height: 720; visible: true
    property var answers: []
    function answer(value) { answers = answers.concat([value]) }
}
)";

const QByteArray kGateWindow = R"(
import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit
Window {
    id: root
    width: 1280; height: 720; visible: true
    TvAdultGate { anchors.fill: parent; focus: true }
}
)";

Profile xtreamAccount(const QString &password)
{
    return Profile(QStringLiteral("x1"), QStringLiteral("Server"), QStringLiteral("http://x.example"),
                   QStringLiteral("u"), password);
}

Profile m3uAccount()
{
    return Profile(QStringLiteral("m1"), QStringLiteral("Home"), QStringLiteral("http://p.example/list.m3u"), {},
                   {}, ProfileKind::m3u);
}

// A visible item with a text property of that value.
QQuickItem *findText(QQuickItem *from, const QString &text)
{
    if (!from || !from->isVisible())
        return nullptr;
    if (from->property("text").toString() == text)
        return from;
    const auto children = from->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findText(child, text))
            return found;
    }
    return nullptr;
}

} // namespace

class TvPinScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TvPinFixture> _f;
    std::unique_ptr<test::QmlHarness> _qml;

    QQuickWindow *window() const { return _qml->window(); }
    QQuickItem *item(const QString &name) const { return _qml->item(name); }
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }
    bool focused(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->hasActiveFocus();
    }

    void load(const QByteArray &qml)
    {
        QVERIFY(_qml->load(qml));
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    QVariant evaluate(const QString &js)
    {
        QQmlExpression expression(qmlContext(window()), window(), js);
        const QVariant value = expression.evaluate();
        if (expression.hasError())
            qCritical().noquote() << expression.error().toString();
        return value;
    }
    void run(const QString &js) { evaluate(js); }
    QVariantList answers() const { return window()->property("answers").toList(); }

    void press(int key) { QTest::keyClick(window(), Qt::Key(key)); }
    void typeDigits(const QString &digits)
    {
        for (const QChar c : digits)
            press(Qt::Key_0 + c.digitValue());
    }
    void typeText(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    // Focuses a control and presses OK on it.
    void choose(const QString &name)
    {
        QQuickItem *target = shown(name);
        QVERIFY2(target, qPrintable(name));
        target->forceActiveFocus();
        QTRY_VERIFY(target->hasActiveFocus());
        press(Qt::Key_Return);
    }
    void clearEditor()
    {
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        press(Qt::Key_Backspace);
    }
    QString padMessage() const { return item(QStringLiteral("tvPinMessage"))->property("text").toString(); }
    int dotsOn() const
    {
        int on = 0;
        for (int i = 0; i < 5; ++i)
            on += item(QStringLiteral("tvPinDot.%1.on").arg(i)) ? 1 : 0;
        return on;
    }

    void openPrompt()
    {
        run(QStringLiteral("TvAdultPin.adultGate(root.contentItem, 'movie:1', root.answer)"));
        QTRY_VERIFY(shown(QStringLiteral("tvPinPad")));
        QTRY_VERIFY(focused(QStringLiteral("tvPinKey.1")));
    }

    void adultCatalog()
    {
        auto catalog = std::make_shared<Catalog>();
        Category category;
        category.id = QStringLiteral("1");
        category.name = QStringLiteral("18+ Movies");
        catalog->movieCategories.append(category);
        catalog->adultIds.insert(Section::movies, {QStringLiteral("1")});
        auto movie = std::make_shared<Movie>();
        movie->section = Section::movies;
        movie->key = QStringLiteral("movie:1");
        movie->categoryIds = {QStringLiteral("1")};
        catalog->byKey.insert(movie->key, movie);
        _f->catalog = catalog;
        _f->settings.setShowAdult(true);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = test::missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        _f = std::make_unique<test::TvPinFixture>();
        TvMessenger::instance().resetForTest();
        TvMessenger::instance().setAttached(true);
        _qml = std::make_unique<test::QmlHarness>();
    }

    void cleanup()
    {
        _qml.reset();
        TvMessenger::instance().resetForTest();
        _f.reset();
    }

    void answersAtOnceWithoutAGuard_data()
    {
        QTest::addColumn<bool>("pin");
        QTest::addColumn<QString>("call");
        const QString ask = QStringLiteral("TvAdultPin.askAdultPin(root.contentItem, 'P', true, root.answer)");
        const QString item = QStringLiteral("TvAdultPin.adultGate(root.contentItem, 'movie:1', root.answer)");
        const QString category =
            QStringLiteral("TvAdultPin.adultCategoryGate(root.contentItem, 'movie', '1', root.answer)");
        QTest::newRow("no PIN: ask") << false << ask;
        QTest::newRow("no PIN: item") << false << item;
        QTest::newRow("no PIN: category") << false << category;
        QTest::newRow("unlocked: item") << true << item;
        QTest::newRow("unlocked: category") << true << category;
    }

    void answersAtOnceWithoutAGuard()
    {
        QFETCH(bool, pin);
        QFETCH(QString, call);
        adultCatalog();
        if (pin) {
            _f->setPin(kPin);
            QCOMPARE(QCoro::waitFor(_f->lock().check(kPin, true)), PinCheck::ok);
        }
        load(kDialogWindow);
        run(call);
        QCOMPARE(answers(), QVariantList{true});
        QTest::qWait(50);
        QVERIFY(!item(QStringLiteral("tvPinPad")));
    }

    void promptByRemoteKeys()
    {
        adultCatalog();
        _f->setPin(kPin);
        load(kDialogWindow);
        openPrompt();
        QVERIFY(findText(window()->contentItem(), kPrompt));
        QVERIFY(shown(QStringLiteral("tvPinForgot")));
        QVERIFY(shown(QStringLiteral("tvPinCancel")));

        // Four digits from the remote: the focus goes to OK, which sends them.
        typeDigits(QStringLiteral("1357"));
        QCOMPARE(dotsOn(), 4);
        QTRY_VERIFY(focused(QStringLiteral("tvPinKey.ok")));
        press(Qt::Key_Return);
        QTRY_COMPARE(padMessage(), QStringLiteral("Wrong PIN"));
        QCOMPARE(dotsOn(), 0);
        QVERIFY(item(QStringLiteral("tvPinDot.0.off")));

        // BackSpace deletes on the pad instead of closing it.
        typeDigits(QStringLiteral("12"));
        press(Qt::Key_Backspace);
        QCOMPARE(dotsOn(), 1);
        press(Qt::Key_Delete);
        QCOMPARE(dotsOn(), 0);
        // Held digit and BackSpace keys act once, on key-down; their repeats
        // reach neither the pad nor the dialog's Back.
        for (const Qt::Key key : {Qt::Key_2, Qt::Key_Backspace, Qt::Key_Backspace}) {
            test::tvKeyDown(window(), key);
            for (int i = 0; i < 3; ++i)
                test::tvKeyRepeat(window(), key);
            test::tvKeyUp(window(), key);
            if (key == Qt::Key_2)
                QCOMPARE(dotsOn(), 1);
        }
        QCOMPARE(dotsOn(), 0);
        QTest::qWait(50);
        QVERIFY(shown(QStringLiteral("tvPinPad")));
        QVERIFY(answers().isEmpty());

        typeDigits(kPin);
        press(Qt::Key_Return);
        QTRY_COMPARE(answers(), QVariantList{true});
        QVERIFY(_f->lock().unlocked());
        QTRY_VERIFY(!item(QStringLiteral("tvPinPad")));
    }

    void backOrCancelAnswerNo_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("Back") << false;
        QTest::newRow("Cancel") << true;
    }

    void backOrCancelAnswerNo()
    {
        QFETCH(bool, cancel);
        adultCatalog();
        _f->setPin(kPin);
        load(kDialogWindow);
        openPrompt();
        if (cancel)
            choose(QStringLiteral("tvPinCancel"));
        else
            press(Qt::Key_Escape);
        QTRY_COMPARE(answers(), QVariantList{false});
        QTRY_VERIFY(!item(QStringLiteral("tvPinPad")));
        QVERIFY(!_f->lock().unlocked());
    }

    void newPinMismatchKeepsTheDialog()
    {
        load(kDialogWindow);
        run(QStringLiteral("TvAdultPin.askNewAdultPin(root.contentItem, root.answer)"));
        QTRY_VERIFY(focused(QStringLiteral("tvPinKey.1")));
        QVERIFY(findText(window()->contentItem(), QStringLiteral("Enter a new 4- or 5-digit PIN.")));
        QVERIFY(!shown(QStringLiteral("tvPinForgot")));
        typeDigits(QStringLiteral("13579")); // the fifth digit sends
        QTRY_VERIFY(findText(window()->contentItem(), QStringLiteral("Enter the new PIN once more.")));
        QTRY_VERIFY(focused(QStringLiteral("tvPinKey.1")));
        typeDigits(QStringLiteral("13578"));
        QTRY_COMPARE(padMessage(), QStringLiteral("The two PINs don't match"));
        QVERIFY(shown(QStringLiteral("tvPinPad")));
        typeDigits(QStringLiteral("13579"));
        QTRY_COMPARE(answers(), QVariantList{QStringLiteral("13579")});
        QVERIFY(!_f->lock().hasPin()); // storing it is the caller's
    }

    void anXtreamPasswordRemovesThePin()
    {
        adultCatalog();
        _f->saved = {xtreamAccount(QStringLiteral("secret"))};
        _f->open = _f->saved.first();
        _f->setPin(kPin);
        load(kDialogWindow);
        openPrompt();
        choose(QStringLiteral("tvPinForgot"));
        QTRY_VERIFY(shown(QStringLiteral("tvForgotField")));
        QVERIFY(findText(window()->contentItem(),
                         QStringLiteral("To remove the PIN, enter the password of the IPTV account Server.")));
        QTRY_VERIFY(focused(QStringLiteral("tvForgotField.tile")));
        QVERIFY(item(QStringLiteral("tvForgotField"))->property("obscure").toBool());
        press(Qt::Key_Return); // edit
        typeText(QStringLiteral("wrong"));
        press(Qt::Key_Return); // submitted: on to Remove PIN
        QTRY_VERIFY(focused(QStringLiteral("tvForgotSend")));
        press(Qt::Key_Return);
        QTRY_COMPARE(item(QStringLiteral("tvForgotField"))->property("error").toString(),
                     QStringLiteral("Wrong password"));
        QVERIFY(_f->lock().hasPin());

        choose(QStringLiteral("tvForgotField.tile")); // edit again
        clearEditor();
        typeText(QStringLiteral("secret"));
        press(Qt::Key_Return);
        QTRY_VERIFY(focused(QStringLiteral("tvForgotSend")));
        press(Qt::Key_Return);
        QTRY_VERIFY(!_f->lock().hasPin());
        QTRY_COMPARE(answers(), QVariantList{true});
        QCOMPARE(TvMessenger::instance().text(), QStringLiteral("PIN removed"));
        QVERIFY(TvMessenger::instance().shown());
        QTRY_VERIFY(!item(QStringLiteral("tvPinPad")));
        QVERIFY(!item(QStringLiteral("tvForgotField")));
    }

    void noAccountsResetThePinAndHideAdultContent()
    {
        adultCatalog();
        _f->setPin(kPin);
        load(kDialogWindow);
        openPrompt();
        choose(QStringLiteral("tvPinForgot"));
        QTRY_VERIFY(shown(QStringLiteral("tvForgotReset")));
        QTRY_VERIFY(focused(QStringLiteral("tvForgotResetCancel")));
        choose(QStringLiteral("tvForgotReset"));
        QTRY_COMPARE(answers(), QVariantList{false});
        QVERIFY(!_f->lock().hasPin());
        QVERIFY(!_f->settings.showAdult());
        QCOMPARE(TvMessenger::instance().text(), QStringLiteral("PIN removed"));
        QTRY_VERIFY(!item(QStringLiteral("tvPinPad")));
    }

    void mixedKindsShowOnlyLinksInClear()
    {
        _f->saved = {xtreamAccount(QStringLiteral("secret")), m3uAccount()};
        _f->setPin(kPin);
        load(kDialogWindow);
        run(QStringLiteral("TvAdultPin.forgot(root.contentItem, root.answer)"));
        QTRY_VERIFY(focused(QStringLiteral("tvForgotField.tile")));
        QQuickItem *field = item(QStringLiteral("tvForgotField"));
        press(Qt::Key_Return); // edit
        typeText(QStringLiteral("abc"));
        QVERIFY(field->property("obscure").toBool());
        clearEditor();
        typeText(QStringLiteral("http://x/y"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("http://x/y"));
        QVERIFY(!field->property("obscure").toBool());
        press(Qt::Key_Escape); // editing ends
        press(Qt::Key_Escape); // the dialog closes
        QTRY_COMPARE(answers(), QVariantList{QStringLiteral("kept")});
    }

    void theLaunchPageLiftsTheGate()
    {
        _f->setPin(kPin, true);
        QVERIFY(_f->lock().gateRaised());
        load(kGateWindow);
        QTRY_VERIFY(focused(QStringLiteral("tvPinKey.1")));
        QVERIFY(shown(QStringLiteral("tvPinForgot")));
        QVERIFY(!shown(QStringLiteral("tvPinCancel")));
        // Nothing around the pad clips it, so the focus ring shows whole.
        QQuickItem *one = item(QStringLiteral("tvPinKey.1"));
        for (QQuickItem *at = one; at; at = at->parentItem())
            QVERIFY2(!at->clip(), qPrintable(at->objectName()));
        const QColor ring = evaluate(QStringLiteral("AppPalette.focusRing")).value<QColor>();
        const auto ringAt = [this](QQuickItem *key) {
            return _qml->pixel(key->mapToScene(QPointF(1.5, key->height() / 2)).toPoint());
        };
        QTRY_COMPARE(ringAt(one), ring);
        QVERIFY(ringAt(item(QStringLiteral("tvPinKey.2"))) != ring);
        typeDigits(kPin);
        QTRY_VERIFY(focused(QStringLiteral("tvPinKey.ok")));
        press(Qt::Key_Return);
        QTRY_VERIFY(!_f->lock().gateRaised());
        QVERIFY(_f->lock().unlocked());
    }
};

ZELVO_TEST_FUNCTION(tst_tvpinscreens)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    TvPinScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tvpinscreens.moc"
} // namespace tst_tvpinscreens
