// The desktop root view under Xvfb with real key and mouse events: the
// adult launch gate over the first frame, the order of a "back" (text field,
// gate, open popup, navigator) and the theme following the settings.
#include "support/testmain.h"
#include "ui/kit/theme/apptheme.h"
#include "ui/viewtestkit.h"
#include "app/entry.h"
#include "ui/kit/settingssource.h"
#include "app/startup.h"
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "features/adult/adultlock.h"
#include "core/pbkdf2.h"
#include "support/testenv.h"
#include "analytics/analyticsconsent.h"

#include <QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_rootview {

using namespace zelvo;

namespace {

const QString kPin = QStringLiteral("1234");

// A page to push under the root navigator: it counts the presses that
// reach it and holds a text field, a menu and a dialog.
const QByteArray kPage = "import QtQuick\n"
                         "import QtQuick.Controls.Basic\n"
                         "FocusScope {\n"
                         "    objectName: \"testPage\"\n"
                         "    property int presses: 0\n"
                         "    property int escapes: 0\n"
                         "    Keys.onEscapePressed: escapes++\n"
                         "    MouseArea {\n"
                         "        anchors.fill: parent\n"
                         "        acceptedButtons: Qt.AllButtons\n"
                         "        onPressed: parent.presses++\n"
                         "    }\n"
                         "    TextField { objectName: \"pageField\"; x: 300; y: 300; width: 200 }\n"
                         "    Menu { objectName: \"pageMenu\"; MenuItem { text: \"One\" } }\n"
                         "    Dialog { objectName: \"pageDialog\"; title: \"Dialog\"; modal: true }\n"
                         "}\n";

using test::findItem;

} // namespace

class RootViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SupportDir> _dir;
    MemorySecureStorage *_storage = nullptr;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    QQuickWindow *_window = nullptr;

    void writeSettings(const QJsonObject &settings)
    {
        QFile file(_dir->file(QStringLiteral("settings.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(settings).toJson());
    }

    // A stored PIN that the launch asks for.
    void storeGatedPin()
    {
        const QString salt = QStringLiteral("00112233445566778899aabbccddeeff");
        const QJsonObject record{{QStringLiteral("salt"), salt},
                                 {QStringLiteral("hash"), pbkdf2Hex(kPin, salt, 10000)},
                                 {QStringLiteral("rounds"), 10000}};
        _storage->values.insert(QString(AdultLock::storageKey),
                                QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
        writeSettings({{QStringLiteral("adultPinSet"), true}, {QStringLiteral("adultPinAtLaunch"), true}});
    }

    void start()
    {
        QCoro::waitFor(StartUp::_services());
        _engine = std::make_unique<QQmlApplicationEngine>();
        _window = loadRootView(*_engine, EntryKind::Desktop);
        QVERIFY(_window);
        _window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_window));
    }

    QQuickItem *item(const QString &name) const { return findItem(_window->contentItem(), name); }
    QQuickItem *stack() const { return item(QStringLiteral("rootNavigator")); }
    int depth() const { return stack()->property("depth").toInt(); }
    QObject *pageChild(const QString &name) const
    {
        return item(QStringLiteral("testPage"))->findChild<QObject *>(name);
    }

    QQuickItem *pushPage(const QByteArray &qml = kPage)
    {
        QQmlComponent component(_engine.get());
        component.setData(qml, QUrl::fromLocalFile(_dir->file(QStringLiteral("TestPage.qml"))));
        QObject *page = component.create();
        if (!page) {
            qCritical() << component.errors();
            return nullptr;
        }
        QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
        page->setParent(stack());
        QQmlContext context(qmlContext(stack()));
        context.setContextProperty(QStringLiteral("testPage"), page);
        QQmlExpression push(&context, stack(), QStringLiteral("stack.push(testPage)"));
        push.evaluate();
        if (push.hasError())
            qCritical() << push.error().toString();
        // Clicks land where the page is once its push transition is over.
        if (!QTest::qWaitFor([this] { return !stack()->property("busy").toBool(); }))
            return nullptr;
        return qobject_cast<QQuickItem *>(page);
    }

    void click(QQuickItem *target, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, button, {}, centre.toPoint());
    }

    void mouseBack() { QTest::mouseClick(_window, Qt::BackButton, {}, QPoint(20, 20)); }
    void escape() { QTest::keyClick(_window, Qt::Key_Escape); }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(_window, c.toLatin1());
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
        // The root view loads and runs without a single warning.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        _dir = std::make_unique<test::SupportDir>();
        auto storage = std::make_unique<MemorySecureStorage>();
        _storage = storage.get();
        SecureStorage::setInstanceForTest(std::move(storage));
        StartUp::resetForTest();
        // The consent is asked in its own tests only.
        AnalyticsConsentGateState::setAskForTest(UsageAnalyticsAsk::none);
    }

    void cleanup()
    {
        _engine.reset();
        _window = nullptr;
        StartUp::resetForTest();
        AnalyticsConsentGateState::setAskForTest(std::nullopt);
        _dir.reset();
    }

    void launchGateCoversTheFirstFrame()
    {
        storeGatedPin();
        QCoro::waitFor(StartUp::_services());
        _engine = std::make_unique<QQmlApplicationEngine>();
        _window = loadRootView(*_engine, EntryKind::Desktop);
        QVERIFY(_window);
        QCOMPARE(_window->title(), QStringLiteral("Zelvo Player"));
        // frameSwapped comes queued from the render thread: a late one must
        // not outlive this case, so the window is the context, the result is
        // shared, and the connection goes when the case ends.
        auto gateOnFirstFrame = std::make_shared<std::optional<bool>>();
        QQuickWindow *window = _window;
        const QMetaObject::Connection watch =
            connect(window, &QQuickWindow::frameSwapped, window, [this, gateOnFirstFrame] {
                if (!*gateOnFirstFrame)
                    *gateOnFirstFrame = item(QStringLiteral("adultGate"))
                        && item(QStringLiteral("adultGate"))->isVisible()
                        && !item(QStringLiteral("analyticsConsentGate"));
            });
        const auto stopWatching = qScopeGuard([watch] { QObject::disconnect(watch); });
        QTRY_VERIFY(gateOnFirstFrame->has_value());
        QVERIFY(**gateOnFirstFrame);
        // Nothing of the application is built before the right PIN.
        QVERIFY(!item(QStringLiteral("shell")));
        QVERIFY(!stack());
    }

    void backNeverReachesThePageBelowTheGate()
    {
        storeGatedPin();
        start();
        AdultLock &lock = AdultLock::instance();
        qint64 now = 0;
        lock.setClock([&now] { return now; });
        QTRY_VERIFY(item(QStringLiteral("adultPinField"))->hasActiveFocus());
        type(kPin);
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(stack());
        QQuickItem *page = pushPage();
        QVERIFY(page);
        QCOMPARE(depth(), 2);
        // The gate rises again over the application after time away.
        lock.appHidden();
        now += AdultLock::kAwayMs + 1000;
        lock.appShown();
        QTRY_VERIFY(item(QStringLiteral("adultPinField")));
        QPointer<QQuickItem> pin = item(QStringLiteral("adultPinField"));
        QTRY_VERIFY(pin->hasActiveFocus());

        // Focus in the PIN field, then nothing focused on the gate page:
        // neither Escape nor the back button gets past the gate.
        mouseBack();
        escape();
        QVERIFY(!pin->hasActiveFocus());
        escape();
        mouseBack();
        click(pin, Qt::BackButton);
        QTest::qWait(50);
        QCOMPARE(depth(), 2);
        QCOMPARE(page->property("presses").toInt(), 0);
        QCOMPARE(page->property("escapes").toInt(), 0);
        QVERIFY(AdultLock::instance().gateRaised());

        // A wrong PIN keeps the gate; the right one lowers it.
        click(pin);
        QVERIFY(pin->hasActiveFocus());
        type(QStringLiteral("9999"));
        click(item(QStringLiteral("adultPinOk")));
        QTRY_VERIFY(!item(QStringLiteral("adultPinFieldError"))->property("text").toString().isEmpty());
        QVERIFY(AdultLock::instance().gateRaised());
        QTRY_VERIFY(pin->hasActiveFocus());
        QCOMPARE(pin->property("text").toString(), QString());
        type(kPin);
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(!AdultLock::instance().gateRaised());
        QTRY_VERIFY(!item(QStringLiteral("adultGate")));
        QVERIFY(AdultLock::instance().unlocked());
        QTRY_VERIFY(!pin || !pin->hasActiveFocus());

        // With the gate down the back button reaches the navigator again, and
        // on the first page it does nothing.
        mouseBack();
        QTRY_COMPARE(depth(), 1);
        mouseBack();
        escape();
        QTest::qWait(50);
        QCOMPARE(depth(), 1);
        QVERIFY(item(QStringLiteral("shell"))->isVisible());
    }

    void escapeLeavesATextFieldFirst()
    {
        start();
        QVERIFY(pushPage());
        QQuickItem *field = qobject_cast<QQuickItem *>(pageChild(QStringLiteral("pageField")));
        click(field);
        QVERIFY(field->hasActiveFocus());
        escape();
        QVERIFY(!field->hasActiveFocus());
        QCOMPARE(depth(), 2);
        escape();
        QTRY_COMPARE(depth(), 1);
    }

    void escapeIsLeftToAComposingInputMethod()
    {
        start();
        QVERIFY(pushPage());
        QQuickItem *field = qobject_cast<QQuickItem *>(pageChild(QStringLiteral("pageField")));
        click(field);
        QInputMethodEvent composing(QStringLiteral("ab"), {});
        QCoreApplication::sendEvent(field, &composing);
        QCOMPARE(field->property("preeditText").toString(), QStringLiteral("ab"));
        escape();
        QVERIFY(field->hasActiveFocus());
        QCOMPARE(depth(), 2);

        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("ab"));
        QCoreApplication::sendEvent(field, &committed);
        escape();
        QVERIFY(!field->hasActiveFocus());
        QCOMPARE(depth(), 2);
    }

    void backClosesAnOpenPopupBeforeThePage_data()
    {
        QTest::addColumn<QString>("popup");
        QTest::addColumn<bool>("fromKey");
        QTest::newRow("menu, Escape") << QStringLiteral("pageMenu") << true;
        QTest::newRow("menu, back button") << QStringLiteral("pageMenu") << false;
        QTest::newRow("dialog, Escape") << QStringLiteral("pageDialog") << true;
        QTest::newRow("dialog, back button") << QStringLiteral("pageDialog") << false;
    }

    void backClosesAnOpenPopupBeforeThePage()
    {
        QFETCH(QString, popup);
        QFETCH(bool, fromKey);
        start();
        QVERIFY(pushPage());
        QObject *opened = pageChild(popup);
        QVERIFY(opened);
        QMetaObject::invokeMethod(opened, "open");
        QTRY_VERIFY(opened->property("opened").toBool());
        fromKey ? escape() : mouseBack();
        QTRY_VERIFY(!opened->property("visible").toBool());
        QCOMPARE(depth(), 2);
        fromKey ? escape() : mouseBack();
        QTRY_COMPARE(depth(), 1);
    }

    void aPageCanDeclineThePop()
    {
        start();
        QByteArray guarded = kPage;
        guarded.replace("property int presses: 0", "property bool canPop: false\n    property int presses: 0");
        QQuickItem *page = pushPage(guarded);
        QVERIFY(page);
        mouseBack();
        escape();
        QTest::qWait(50);
        QCOMPARE(depth(), 2);
        page->setProperty("canPop", true);
        mouseBack();
        QTRY_COMPARE(depth(), 1);
    }

    void themeFollowsTheSettings()
    {
        writeSettings({{QStringLiteral("theme"), QStringLiteral("dark")},
                       {QStringLiteral("backdrop"), QStringLiteral("plain")}});
        start();
        const auto palette = [](AppThemeVariant variant) {
            return AppTheme::buildTheme(variant, true, false).background;
        };
        QTRY_COMPARE(_window->color(), palette(AppThemeVariant::dark));
        QQmlExpression backdrop(qmlContext(stack()), stack(), QStringLiteral("AppTheme.backdrop"));
        QCOMPARE(backdrop.evaluate().toBool(), false);

        appSettingsStore()->setThemeVariant(AppThemeVariant::light);
        appSettingsStore()->setBackdrop(AppBackdrop::glow);
        QTRY_COMPARE(_window->color(), palette(AppThemeVariant::light));
        QCOMPARE(backdrop.evaluate().toBool(), true);
        // The navigator and its pages outlive the change.
        QCOMPARE(depth(), 1);
        QVERIFY(item(QStringLiteral("shell")));
    }

    void withoutSettingsTheFrameIsBlack()
    {
        _engine = std::make_unique<QQmlApplicationEngine>();
        _window = loadRootView(*_engine, EntryKind::Desktop);
        QVERIFY(_window);
        QCOMPARE(_window->color(), AppTheme::buildTheme(AppThemeVariant::black, true, false).background);
        QVERIFY(QTest::qWaitForWindowExposed(_window));
        QVERIFY(!item(QStringLiteral("adultGate")));
    }
};

ZELVO_TEST_FUNCTION(tst_rootview)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    RootViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rootview.moc"
} // namespace tst_rootview
