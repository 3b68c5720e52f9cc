// The player page in the real root view under Xvfb with real libmpv and
// the loopback provider: a movie opened by its page arguments, the error
// card with its Try again button, and the resume question.
#include "ui/player/playerpagetest.h"
#include "app/startup.h"
#include "data/profilestore.h"
#include "data/securestorage.h"
#include "data/userstore/userstore.h"
#include "player/slots/openplaybacks.h"
#include "state/appstate.h"
#include "support/fakemedia.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/player/screen/playerscreen.h"

#include <QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_playervodpage {

using namespace zelvo;

// Drives the real root view with mouse and keys to check the player page and the resume question.
// Each test first signs in through the account form, which fills the catalog from the loopback
// provider, and then opens its subject over the shell. The checks inside the helpers return only
// from the helper itself, so a test has to ask currentTestFailed() after openWithAccount() before
// it goes on. Faults set on the provider decide whether a stream opens, so their order around
// opening and retrying matters.
class PlayerVodPageTest : public test::PlayerPageTest {
    Q_OBJECT

    QQuickItem *shown(const QString &name) const
    {
        // An item that exists but is hidden counts as absent, so the same call serves to wait for
        // an item to appear and to go.
        QQuickItem *found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }

    void click(const QString &name)
    {
        QTRY_VERIFY2(shown(name), qPrintable(name));
        QQuickItem *target = item(name);
        // A sheet slides in: wait until the item stands inside the window.
        QTRY_VERIFY(QRectF(QPointF(0, 0), _window->size())
                        .contains(target->mapToScene(QPointF(target->width() / 2, target->height() / 2))));
        // The click point is worked out again after this frame, because the item may have moved
        // since the check above.
        QVERIFY(test::waitFrameSwapped(_window));
        QTest::mouseClick(_window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    void type(const QString &field, const QString &value)
    {
        click(field);
        // Keys go to whatever holds the focus in the window, so typing before the field has it
        // would lose the first characters.
        QTRY_VERIFY(item(field)->hasActiveFocus());
        // toLatin1() gives 0 for a character outside Latin-1, so only Latin-1 text can be typed
        // this way.
        for (const QChar c : value)
            QTest::keyClick(_window, c.toLatin1());
    }

    // The root view with an account on the loopback provider.
    void openWithAccount()
    {
        // Set before the services start, so that they find this storage, under the test's own
        // service name, from the beginning.
        SecureStorage::setInstanceForTest(std::make_unique<KeychainStorage>(_service));
        QCoro::waitFor(StartUp::_services());
        QVERIFY(openRootView(QStringLiteral("shellRail")));
        QString error;
        evaluateInShell(QStringLiteral("Nav.openAddAccount(shell)"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(topPage(), QStringLiteral("profileEditScreen"));
        // While the stack is busy the page can still be moving, and the clicks into its fields
        // need them at rest.
        QTRY_VERIFY(!stack()->property("busy").toBool());
        type(QStringLiteral("accountUrl"), _provider->baseUrl());
        type(QStringLiteral("accountUser"), QStringLiteral("demo"));
        type(QStringLiteral("accountPass"), QStringLiteral("demo-pass"));
        click(QStringLiteral("accountSave"));
        // Saving leads to a catalog load from the provider, which gets 15 s instead of the default
        // 5 s. The depth of 1 afterwards shows that the form has closed.
        QTRY_COMPARE_WITH_TIMEOUT(AppState::instance().catalogStatus(), CatalogStatus::ready, 15000);
        QTRY_COMPARE(depth(), 1);
    }

    // The arguments are pasted into the script as they are, so they must be a valid JavaScript
    // object literal. The result is null when the script fails, when the page is not on top within
    // 10 s, or when the item is no PlayerScreen.
    PlayerScreen *pushPlayer(const QString &arguments)
    {
        QString error;
        evaluateInShell(QStringLiteral("Nav.push(shell, \"PlayerScreen\", %1)").arg(arguments), &error);
        if (!error.isEmpty()) {
            qWarning() << error;
            return nullptr;
        }
        // The QTRY macros leave with a plain return, which does not compile in a function that
        // returns a pointer.
        if (!QTest::qWaitFor([this] { return topPage() == QLatin1String("playerScreen"); }, 10000))
            return nullptr;
        return qobject_cast<PlayerScreen *>(item(QStringLiteral("playerScreenItem")));
    }

    // Asks the resume question over the shell; the answer lands in _answer.
    QObject *askResume(qint64 positionMs)
    {
        QQmlComponent component(_engine.get());
        // The separate answered flag is needed because a dismissed question may hand back
        // undefined, which is also the value answer starts with.
        component.setData(QByteArrayLiteral("import QtQuick\nimport Zelvo.Player\n"
                                            "QtObject { property var answer: undefined; property bool answered: false\n"
                                            "  function ask(anchor, at) { ResumePrompt.askResume(anchor, \"A Title\", at,"
                                            " r => { answer = r; answered = true }) } }"),
                          QUrl(QStringLiteral("qrc:/test/Asker.qml")));
        // create() passes ownership to the caller, which must keep the object until the answer has
        // come, since the callback writes into it.
        QObject *asker = component.create();
        if (!asker) {
            qWarning() << component.errorString();
            return nullptr;
        }
        // Untyped QML function parameters are QVariants, so both arguments are wrapped, and the
        // position goes as a double, the number type of JavaScript.
        QMetaObject::invokeMethod(asker, "ask", Q_ARG(QVariant, QVariant::fromValue<QObject *>(item(QStringLiteral("shell")))),
                                  Q_ARG(QVariant, QVariant(double(positionMs))));
        return asker;
    }

private Q_SLOTS:
    void initTestCase() { requireServices(); }

    void init() { beginPlayerCase(QStringLiteral("playervodpage")); }

    void cleanup() { endPlayerCase(false); }

    // The page's movie arguments reach the screen; a refused stream shows
    // the card, and its Try again button plays the movie once it answers.
    void movieArgumentsAndTryAgain()
    {
        openWithAccount();
        if (QTest::currentTestFailed())
            return;
        // Set before the page opens, so that the very first attempt is refused.
        _provider->setStatus(QStringLiteral("/movie/*"), 404);
        PlayerScreen *screen =
            pushPlayer(QStringLiteral("{item: \"movie:1001\", startMs: 0, queue: [\"movie:1001\", \"movie:1002\"]}"));
        QVERIFY(screen);
        QVERIFY(!screen->live());
        QTRY_VERIFY(screen->vod().has_value());
        QCOMPARE(screen->vod()->item->key, QStringLiteral("movie:1001"));
        QVERIFY(screen->vod()->queue.has_value());
        QCOMPARE(screen->vod()->queue->items.size(), 2);

        QTRY_VERIFY_WITH_TIMEOUT(!screen->errorCard().isEmpty(), 20000);
        QTRY_VERIFY(shown(QStringLiteral("playerErrorCard")));
        QCOMPARE(item(QStringLiteral("playerErrorTitle"))->property("text").toString(),
                 QStringLiteral("Couldn't open the stream"));
        QVERIFY(shown(QStringLiteral("playerErrorAction:back")));
        // A movie has no other variant to switch to, so the card must not offer one.
        QVERIFY(!shown(QStringLiteral("playerErrorAction:otherSource")));
        QVERIFY(!shown(QStringLiteral("playerError")));
        // The fault has to go before the click, or the retry would run into the same 404.
        _provider->clearFaults();
        click(QStringLiteral("playerErrorAction:retry"));
        QTRY_VERIFY_WITH_TIMEOUT(screen->started(), 20000);
        QTRY_VERIFY(!shown(QStringLiteral("playerErrorCard")));

        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_COMPARE(depth(), 1);
        // Leaving the page must also give up its playback, which may finish after the page is
        // gone.
        QTRY_VERIFY(OpenPlaybacks::isEmpty());
    }

    // The resume question: the time in the row, the two answers, and
    // nothing when it is dismissed.
    void resumePrompt()
    {
        openWithAccount();
        if (QTest::currentTestFailed())
            return;
        struct Case {
            qint64 at;
            QString row;
            QString pick; // "" dismiss
            QVariant answer;
        };
        // 3723000 ms is 3723 s, or 1 h 2 min 3 s, shown as 1:02:03; 42000 ms has no hour part and
        // shows as 00:42. Resuming answers with the position in milliseconds, starting over with
        // 0, and dismissing with no value.
        const QList<Case> cases{{3723000, QStringLiteral("Resume (1:02:03)"), QStringLiteral("resumeAt"), 3723000.0},
                                {42000, QStringLiteral("Resume (00:42)"), QStringLiteral("resumeFromStart"), 0.0},
                                {42000, QStringLiteral("Resume (00:42)"), QString(), QVariant()}};
        for (const Case &each : cases) {
            std::unique_ptr<QObject> asker(askResume(each.at));
            QVERIFY(asker);
            QTRY_VERIFY(shown(QStringLiteral("resumeAt")));
            QCOMPARE(item(QStringLiteral("resumeAt"))->property("text").toString(), each.row);
            QCOMPARE(item(QStringLiteral("resumePromptTitle"))->property("text").toString(), QStringLiteral("A Title"));
            QVERIFY(shown(QStringLiteral("resumeFromStart")));
            if (each.pick.isEmpty())
                QTest::keyClick(_window, Qt::Key_Escape);
            else
                click(each.pick);
            QTRY_VERIFY(asker->property("answered").toBool());
            const QVariant answer = asker->property("answer");
            // An empty QVariant converts to 0.0, the same as the answer for starting over, so a
            // dismissal is checked for having no value instead.
            if (each.answer.isValid())
                QCOMPARE(answer.toDouble(), each.answer.toDouble());
            else
                QVERIFY2(answer.isNull() || !answer.isValid(), qPrintable(answer.toString()));
            // The old prompt must be gone before the next round, whose wait for resumeAt could
            // otherwise be met by it.
            QTRY_VERIFY(!shown(QStringLiteral("resumeAt")));
        }
    }
};

ZELVO_TEST_MAIN(PlayerVodPageTest)

#include "tst_playervodpage.moc"
} // namespace tst_playervodpage
