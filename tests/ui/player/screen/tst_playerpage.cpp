// The player page end to end in the real root view under Xvfb, with real
// clicks and keys, real libmpv and the loopback provider: an account added
// through the form on a fresh support folder, a click on a Live tile opens
// the player, the stream plays and shows in the window, and Escape returns
// to the grid with the player gone.
#include "ui/player/playerpagetest.h"
#include "app/startup.h"
#include "data/profilestore.h"
#include "data/securestorage.h"
#include "player/slots/openplaybacks.h"
#include "state/appstate.h"
#include "support/fakemedia.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/player/screen/playerscreen.h"

#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerpage {

using namespace zelvo;

class PlayerPageTest : public test::PlayerPageTest {
    Q_OBJECT

    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }

    void click(const QString &name)
    {
        QTRY_VERIFY2(shown(name), qPrintable(name));
        QQuickItem *target = item(name);
        QVERIFY(test::waitFrameSwapped(_window));
        QTest::mouseClick(_window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    void type(const QString &field, const QString &value)
    {
        click(field);
        QTRY_VERIFY(item(field)->hasActiveFocus());
        for (const QChar c : value)
            QTest::keyClick(_window, c.toLatin1());
    }

    // The share of the pixels within area that are not (nearly) black.
    double litShare(QQuickItem *area) const
    {
        const QImage shot = _window->grabWindow();
        if (shot.isNull())
            return 0;
        const qreal ratio = shot.width() / qreal(_window->width());
        const QRect box = QRectF(area->mapToScene(QPointF(0, 0)) * ratio, area->size() * ratio)
                              .toAlignedRect()
                              .intersected(shot.rect());
        qint64 lit = 0;
        qint64 seen = 0;
        for (int y = box.top(); y <= box.bottom(); y += 4) {
            for (int x = box.left(); x <= box.right(); x += 4) {
                ++seen;
                if (qGray(shot.pixel(x, y)) > 40)
                    ++lit;
            }
        }
        return seen ? double(lit) / double(seen) : 0;
    }

private Q_SLOTS:
    void initTestCase() { requireServices(); }

    void init() { beginPlayerCase(QStringLiteral("playerpage")); }

    void cleanup() { endPlayerCase(false); }

    void channelPlaysAndBackReturns()
    {
        SecureStorage::setInstanceForTest(std::make_unique<KeychainStorage>(_service));
        QCoro::waitFor(StartUp::_services());
        QVERIFY(openRootView(QStringLiteral("shellRail")));
        AppState &state = AppState::instance();

        QString error;
        evaluateInShell(QStringLiteral("Nav.openAddAccount(shell)"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(topPage(), QStringLiteral("profileEditScreen"));
        QTRY_VERIFY(!stack()->property("busy").toBool());
        type(QStringLiteral("accountUrl"), _provider->baseUrl());
        type(QStringLiteral("accountUser"), QStringLiteral("demo"));
        type(QStringLiteral("accountPass"), QStringLiteral("demo-pass"));
        click(QStringLiteral("accountSave"));
        QTRY_COMPARE_WITH_TIMEOUT(state.catalogStatus(), CatalogStatus::ready, 15000);
        QTRY_COMPARE(depth(), 1);

        click(QStringLiteral("shellRailItem1"));
        QTRY_VERIFY(shown(QStringLiteral("browseScreen:live")));
        click(QStringLiteral("browseTile:live:sports arena"));
        QTRY_COMPARE(topPage(), QStringLiteral("playerScreen"));
        QTRY_VERIFY(!stack()->property("busy").toBool());

        auto *screen = qobject_cast<PlayerScreen *>(item(QStringLiteral("playerScreenItem")));
        QVERIFY(screen);
        QVERIFY(screen->live());
        QCOMPARE(screen->channel()->key, QStringLiteral("live:sports arena"));
        QVERIFY(!OpenPlaybacks::isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(screen->started(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(screen->player()->active()->player()->playing(), 10000);
        QCOMPARE(item(QStringLiteral("playerError"))->isVisible(), false);
        // The test picture fills most of the screen; the page under it is
        // black.
        QTRY_VERIFY_WITH_TIMEOUT(litShare(screen) > 0.3, 10000);

        // A click brings the bar with the channel's name.
        click(QStringLiteral("playerTapLayer"));
        QTRY_VERIFY(shown(QStringLiteral("playerControls")));
        QCOMPARE(item(QStringLiteral("playerTitle"))->property("text").toString(), screen->channel()->name);
        QVERIFY(!screen->channel()->name.isEmpty());
        // Play and pause, the channel steps, full screen: every icon draws.
        QCOMPARE(test::undrawnCharacters(_window->contentItem()), QStringList());

        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_COMPARE(depth(), 1);
        QTRY_VERIFY(shown(QStringLiteral("browseScreen:live")));
        QTRY_VERIFY(OpenPlaybacks::isEmpty());
    }
};

ZELVO_TEST_MAIN(PlayerPageTest)

#include "tst_playerpage.moc"
} // namespace tst_playerpage
