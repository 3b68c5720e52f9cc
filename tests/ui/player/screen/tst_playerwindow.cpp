// The player page as a person meets it, in the real root view under Xvfb
// with real clicks, keys and pointer moves, real libmpv and the loopback
// provider: a channel opened with the mouse shows the live controls, the
// now-and-next line and the guide, and takes the keys at once; Tab walks
// the controls and Enter works the focused one; the side list plays a row
// by keys; a click as the controls fade in is the control's; the
// controls and the pointer hide under a resting pointer; a movie opened
// with the mouse takes the keys; the up-next card counts down from 10.
#include "ui/player/playerpagetest.h"
#include "data/settings/settingsstore.h"
#include "player/slots/dualplayer.h"
#include "player/slots/openplaybacks.h"
#include "state/appstate.h"
#include "support/testmain.h"
#include "ui/player/screen/playerscreen.h"

#include "player/mediafiles.h"
#include "ui/kit/kitaccount.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerwindow {

using namespace zelvo;

namespace {

constexpr int kOpenMs = 20000;

} // namespace

class PlayerWindowTest : public test::PlayerPageTest {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _data;

    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }

    // Shown and drawn: visible with some opacity all the way up.
    bool seen(const QString &name) const
    {
        for (QQuickItem *at = item(name); at; at = at->parentItem()) {
            if (!at->isVisible() || at->opacity() <= 0)
                return false;
        }
        return item(name) != nullptr;
    }

    void click(const QString &name)
    {
        QTRY_VERIFY2(shown(name), qPrintable(name));
        QQuickItem *target = item(name);
        QTRY_VERIFY(QRectF(QPointF(0, 0), _window->size())
                        .contains(target->mapToScene(QPointF(target->width() / 2, target->height() / 2))));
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

    // Where the keyboard is, for failure messages: the focused item and
    // the named items around it.
    QByteArray focusPath() const
    {
        QStringList path;
        for (QQuickItem *at = _window->activeFocusItem(); at; at = at->parentItem())
            path << (at->objectName().isEmpty() ? QString::fromLatin1(at->metaObject()->className()) : at->objectName());
        return path.join(QStringLiteral(" < ")).toUtf8();
    }

    // The root view with an Xtream account or an M3U playlist of the
    // loopback provider, added through the form.
    void openWithAccount(bool m3u)
    {
        SecureStorage::setInstanceForTest(std::make_unique<KeychainStorage>(_service));
        QCoro::waitFor(StartUp::_services());
        QVERIFY(openRootView(QStringLiteral("shellRail")));
        QString error;
        evaluateInShell(QStringLiteral("Nav.openAddAccount(shell)"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(topPage(), QStringLiteral("profileEditScreen"));
        QTRY_VERIFY(!stack()->property("busy").toBool());
        if (m3u) {
            click(QStringLiteral("accountKindM3u"));
            type(QStringLiteral("accountUrl"), _provider->baseUrl() + QStringLiteral("/playlist.m3u"));
        } else {
            type(QStringLiteral("accountUrl"), _provider->baseUrl());
            type(QStringLiteral("accountUser"), QStringLiteral("demo"));
            type(QStringLiteral("accountPass"), QStringLiteral("demo-pass"));
        }
        click(QStringLiteral("accountSave"));
        QTRY_COMPARE_WITH_TIMEOUT(AppState::instance().catalogStatus(), CatalogStatus::ready, 15000);
        QTRY_COMPARE(depth(), 1);
    }

    PlayerScreen *playerShown()
    {
        if (!QTest::qWaitFor([this] { return topPage() == QLatin1String("playerScreen"); }, 10000))
            return nullptr;
        if (!QTest::qWaitFor([this] { return !stack()->property("busy").toBool(); }))
            return nullptr;
        return qobject_cast<PlayerScreen *>(item(QStringLiteral("playerScreenItem")));
    }

    // Opens a channel of the Live tab with a click on its tile.
    void clickChannel(const QString &key)
    {
        click(QStringLiteral("shellRailItem1"));
        QTRY_VERIFY(shown(QStringLiteral("browseScreen:live")));
        click(QStringLiteral("browseTile:") + key);
    }

private Q_SLOTS:
    void initTestCase() { requireServices(); }

    void init()
    {
        beginPlayerCase(QStringLiteral("playerwindow"));
        // As a provider answers for every stream of a channel: the short
        // guide of the channel's base variant (its lowest quality) too.
        _data = std::make_unique<QTemporaryDir>();
        const QString data = test::providerCopy(_data->path(), [](const QString &, QJsonDocument &) {});
        QVERIFY(!data.isEmpty());
        QVERIFY(QFile::copy(data + QStringLiteral("/short_epg/101.json"), data + QStringLiteral("/short_epg/103.json")));
        _provider = std::make_unique<test::FakeProvider>(data);
        _provider->setMedia(test::FakeMedia::ensure());
        QVERIFY(_provider->listen());
    }

    void cleanup()
    {
        endPlayerCase(false);
        _data.reset();
    }

    void liveScreen_data()
    {
        QTest::addColumn<bool>("m3u");
        QTest::addColumn<QString>("line");
        QTest::newRow("xtream short guide") << false << QStringLiteral("Now: Evening News  •  Next: Harbour Lights");
        QTest::newRow("m3u with an xmltv guide") << true << QStringLiteral("Now: Evening News  •  Next: Tom & Jerry");
    }
    // A channel opened with a click: the live controls, the guide's now
    // and next, the guide sheet, and the channel keys without a click on
    // the video first.
    void liveScreen()
    {
        QFETCH(bool, m3u);
        QFETCH(QString, line);
        openWithAccount(m3u);
        if (QTest::currentTestFailed())
            return;
        clickChannel(QStringLiteral("live:uk: bbc one"));
        if (QTest::currentTestFailed())
            return;
        PlayerScreen *screen = playerShown();
        QVERIFY(screen);
        QVERIFY(screen->live());
        QTRY_VERIFY_WITH_TIMEOUT(screen->started(), kOpenMs);
        QTRY_VERIFY_WITH_TIMEOUT(screen->playing(), kOpenMs);

        // A movement over the video brings the live controls.
        QTest::mouseMove(_window, QPoint(_window->width() / 2, _window->height() / 2));
        QTRY_VERIFY(seen(QStringLiteral("playerControls")));
        QTRY_COMPARE(item(QStringLiteral("playerGuideLine"))->property("text").toString(), line);
        QVERIFY(seen(QStringLiteral("playerGuideLine")));
        for (const char *name : {"playerGuide", "playerLiveVolume", "playerPreviousChannel", "playerNextChannel",
                                 "playerPlayPause"})
            QVERIFY2(seen(QLatin1String(name)), name);
        for (const char *name : {"playerSkipBack", "playerSkipForward", "seekSlider", "seekPosition"})
            QVERIFY2(!seen(QLatin1String(name)), name);

        // The keys are the screen's at once.
        QTest::keyClick(_window, Qt::Key_Space);
        QTRY_VERIFY(!screen->playing());
        QTest::keyClick(_window, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(screen->playing(), kOpenMs);
        QTest::keyClick(_window, Qt::Key_Right);
        QTest::keyClick(_window, Qt::Key_Left);
        QCOMPARE(screen->channel()->key, QStringLiteral("live:uk: bbc one"));
        QTest::keyClick(_window, Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(screen->channel()->key, QStringLiteral("live:sports arena"), kOpenMs);
        QTest::keyClick(_window, Qt::Key_PageUp);
        QTRY_COMPARE_WITH_TIMEOUT(screen->channel()->key, QStringLiteral("live:uk: bbc one"), kOpenMs);
        QTRY_COMPARE(item(QStringLiteral("playerGuideLine"))->property("text").toString(), line);

        // The guide button opens the channel's schedule.
        QTest::mouseMove(_window, QPoint(_window->width() / 2 + 10, _window->height() / 2));
        click(QStringLiteral("playerGuide"));
        QTRY_VERIFY(shown(QStringLiteral("guideSheet")));
        QTRY_COMPARE(item(QStringLiteral("guideHeader"))->property("text").toString(),
                     QStringLiteral("UK: BBC One · Schedule"));
        QTRY_VERIFY(shown(QStringLiteral("guideRow:1")));
        QVERIFY(shown(QStringLiteral("guideNow:0")));
        QVERIFY(shown(QStringLiteral("guideBell:1")));
        QVERIFY(!shown(QStringLiteral("guideEmpty")));
    }

    // The player by the keyboard alone, from a channel opened with the
    // mouse: Tab shows the controls with a visible ring on the back button,
    // then on the guide button; the controls stay while a control has the
    // focus; Enter opens the guide sheet. Past the first control Shift+Tab
    // gives the keys back to the screen, and the controls hide again.
    void keyboardThroughTheControls()
    {
        openWithAccount(false);
        if (QTest::currentTestFailed())
            return;
        clickChannel(QStringLiteral("live:uk: bbc one"));
        if (QTest::currentTestFailed())
            return;
        PlayerScreen *screen = playerShown();
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->playing(), kOpenMs);
        QTest::mouseMove(_window, QPoint(_window->width() / 2, _window->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(!screen->controls(), 7000);
        QTRY_VERIFY(screen->hasActiveFocus());

        const auto ringOn = [this](const char *name, QQuickItem *within = nullptr) {
            QQuickItem *control = within ? test::findItem(within, QLatin1String(name)) : item(QLatin1String(name));
            return control && control->hasActiveFocus() && control->property("visualFocus").toBool();
        };
        QTest::keyClick(_window, Qt::Key_Tab);
        QTRY_VERIFY(ringOn("playerBack"));
        QVERIFY(screen->controls());
        QTRY_VERIFY(seen(QStringLiteral("playerControls")));
        QTest::keyClick(_window, Qt::Key_Tab);
        QTRY_VERIFY(ringOn("playerGuide"));
        // Longer than the controls' time under a resting pointer.
        QTest::qWait(5500);
        QVERIFY(screen->controls());
        QVERIFY(ringOn("playerGuide"));

        QTest::keyClick(_window, Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(ringOn("playerBack"));
        QTest::keyClick(_window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(screen->hasActiveFocus());
        QTRY_VERIFY_WITH_TIMEOUT(!screen->controls(), 7000);
        // Shift+Tab from the screen comes in at the last control.
        QTest::keyClick(_window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(screen->controls());
        QTRY_VERIFY2(ringOn("playerVolume", item(QStringLiteral("playerLiveVolume"))), focusPath());

        // Round to the guide button again, and Enter opens the guide.
        for (int i = 0; i < 20 && !ringOn("playerGuide"); ++i)
            QTest::keyClick(_window, Qt::Key_Tab);
        QVERIFY(ringOn("playerGuide"));
        QVERIFY(screen->playing());
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(shown(QStringLiteral("guideSheet")));
        QTRY_COMPARE(item(QStringLiteral("guideHeader"))->property("text").toString(),
                     QStringLiteral("UK: BBC One · Schedule"));
        QVERIFY(screen->playing());
    }

    // The side list by keys: C opens it on the playing row, Down, Down and
    // Enter play the third channel; BackSpace leaves the player.
    void sideListByKeys()
    {
        // Three more channels beside the playing one in its category.
        _data = std::make_unique<QTemporaryDir>();
        const QString data = test::providerCopy(_data->path(), [](const QString &path, QJsonDocument &json) {
            if (path != QLatin1String("get_live_streams.json"))
                return;
            QJsonArray streams = json.array();
            for (int i = 1; i <= 3; ++i) {
                QJsonObject more = streams.at(0).toObject(); // UK: BBC One HD
                more.insert(QStringLiteral("stream_id"), 110 + i);
                more.insert(QStringLiteral("num"), 4 + i);
                more.insert(QStringLiteral("name"), QStringLiteral("UK: News %1").arg(i));
                more.insert(QStringLiteral("epg_channel_id"), QString());
                streams.insert(i + 2, more);
            }
            json.setArray(streams);
        });
        QVERIFY(!data.isEmpty());
        _provider = std::make_unique<test::FakeProvider>(data);
        _provider->setMedia(test::FakeMedia::ensure());
        QVERIFY(_provider->listen());
        openWithAccount(false);
        if (QTest::currentTestFailed())
            return;
        clickChannel(QStringLiteral("live:uk: bbc one"));
        if (QTest::currentTestFailed())
            return;
        PlayerScreen *screen = playerShown();
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->playing(), kOpenMs);

        QTest::keyClick(_window, Qt::Key_C);
        QTRY_VERIFY(screen->listOpen());
        QTRY_VERIFY(item(QStringLiteral("sideRows")) && item(QStringLiteral("sideRows"))->hasActiveFocus());
        QAbstractItemModel *rows = screen->sideList()->model();
        const int playing = screen->sideList()->currentIndex();
        QVERIFY(rows->rowCount() > playing + 2);
        const QString third = rows->data(rows->index(playing + 2, 0), rows->roleNames().key("key")).toString();
        QCOMPARE(rows->data(rows->index(playing + 2, 0), rows->roleNames().key("title")).toString(),
                 QStringLiteral("UK: News 2"));
        QTest::keyClick(_window, Qt::Key_Down);
        QTest::keyClick(_window, Qt::Key_Down);
        QTRY_COMPARE(item(QStringLiteral("sideRows"))->property("keyIndex").toInt(), playing + 2);
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(!screen->listOpen());
        QTRY_COMPARE_WITH_TIMEOUT(screen->channel()->key, third, kOpenMs);
        QTRY_VERIFY_WITH_TIMEOUT(screen->playing(), kOpenMs);

        QTRY_VERIFY(screen->hasActiveFocus());
        QTest::keyClick(_window, Qt::Key_Backspace);
        QTRY_COMPARE(depth(), 1);
        QTRY_VERIFY(OpenPlaybacks::isEmpty());
    }

    // A click on a control while the controls are hidden: the movement to
    // it brings them and the click is the control's (the guide opens), not
    // the video's (which would pause).
    void clickAsTheControlsFadeIn()
    {
        openWithAccount(false);
        if (QTest::currentTestFailed())
            return;
        clickChannel(QStringLiteral("live:uk: bbc one"));
        if (QTest::currentTestFailed())
            return;
        PlayerScreen *screen = playerShown();
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->playing(), kOpenMs);
        QTest::mouseMove(_window, QPoint(_window->width() / 2, _window->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(!screen->controls(), 7000);
        QTRY_VERIFY(!seen(QStringLiteral("playerControls")));

        QQuickItem *guide = item(QStringLiteral("playerGuide"));
        const QPoint at = guide->mapToScene(QPointF(guide->width() / 2, guide->height() / 2)).toPoint();
        QTest::mouseMove(_window, at);
        QTest::mouseClick(_window, Qt::LeftButton, {}, at);
        QTRY_VERIFY(shown(QStringLiteral("guideSheet")));
        // Past the wait for a double click.
        QTest::qWait(800);
        QVERIFY(screen->playing());
    }

    // The controls hide under a pointer resting on the video, in a window
    // and in full screen, and the pointer hides with them.
    void hideUnderRestingPointer()
    {
        openWithAccount(false);
        if (QTest::currentTestFailed())
            return;
        clickChannel(QStringLiteral("live:sports arena"));
        if (QTest::currentTestFailed())
            return;
        PlayerScreen *screen = playerShown();
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->playing(), kOpenMs);
        for (const bool full : {false, true}) {
            if (full) {
                QTest::keyClick(_window, Qt::Key_F);
                QTRY_VERIFY(screen->windowFullscreen());
            }
            QTest::mouseMove(_window, QPoint(_window->width() / 2 + (full ? 20 : 0), _window->height() / 2));
            QTRY_VERIFY(screen->controls());
            QTRY_COMPARE(_window->cursor().shape(), Qt::ArrowCursor);
            QElapsedTimer rest;
            rest.start();
            QTRY_VERIFY2_WITH_TIMEOUT(!screen->controls(), full ? "full screen" : "window", 7000);
            QVERIFY2(rest.elapsed() >= 3500, qPrintable(QString::number(rest.elapsed())));
            QTRY_VERIFY(!seen(QStringLiteral("playerControls")));
            QTRY_COMPARE(_window->cursor().shape(), Qt::BlankCursor);
        }
    }

    // A movie opened from its page with the mouse takes the keys at once.
    void movieKeys()
    {
        openWithAccount(false);
        if (QTest::currentTestFailed())
            return;
        click(QStringLiteral("shellRailItem2"));
        QTRY_VERIFY(shown(QStringLiteral("browseScreen:movie")));
        click(QStringLiteral("browseTile:movie:1002"));
        QTRY_COMPARE(topPage(), QStringLiteral("movieDetailScreen"));
        QTRY_VERIFY(!stack()->property("busy").toBool());
        click(QStringLiteral("moviePlay"));
        PlayerScreen *screen = playerShown();
        QVERIFY(screen);
        QVERIFY(!screen->live());
        QTRY_VERIFY_WITH_TIMEOUT(screen->started(), kOpenMs);
        QCOMPARE(screen->volume(), 100.0);
        QTest::keyClick(_window, Qt::Key_Down);
        QTRY_COMPARE(screen->volume(), 95.0);
        QTest::keyClick(_window, Qt::Key_Up);
        QTRY_COMPARE(screen->volume(), 100.0);
        QTest::keyClick(_window, Qt::Key_Right);
        QTRY_VERIFY(screen->feedbackVisible());
        QCOMPARE(screen->feedback().value(QStringLiteral("text")).toString(), QStringLiteral("+5 s"));
    }

    // The up-next card counts down from 10 a second at a time, at the end
    // of a title and at its trigger before the end, under a resting
    // pointer; the keys come back to the screen after it.
    void upNextCountdown_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("startMs");
        QTest::newRow("at the end") << 0 << 0;
        QTest::newRow("early") << 25 << 12000;
    }
    void upNextCountdown()
    {
        QFETCH(int, seconds);
        QFETCH(int, startMs);
        QString error;
        if (seconds > 0) {
            test::FakeMedia media = test::FakeMedia::ensure();
            media.vod = test::seekVideo(seconds, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            _provider->setMedia(media);
        }
        openWithAccount(false);
        if (QTest::currentTestFailed())
            return;
        evaluateInShell(QStringLiteral("Nav.push(shell, \"PlayerScreen\", {item: \"movie:1001\", startMs: %1, "
                                       "queue: [\"movie:1001\", \"movie:1002\"]})").arg(startMs),
                        &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        PlayerScreen *screen = playerShown();
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->started(), kOpenMs);
        // The pointer rests on the video through the countdown.
        QTest::mouseMove(_window, QPoint(_window->width() / 2, _window->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(screen->nextUpShown(), kOpenMs);
        QElapsedTimer counted;
        counted.start();
        QCOMPARE(screen->nextUpEarly(), seconds > 0);
        // Play now takes the keys on a card raised at the end only.
        QTRY_COMPARE(item(QStringLiteral("nextUpPlay"))->hasActiveFocus(), seconds == 0);

        // Every second from 10 down to 1 shows, one a second, and then the
        // next title starts.
        QStringList shownTexts;
        while (counted.elapsed() < 15000 && screen->vod()->item->key == QLatin1String("movie:1001")) {
            QQuickItem *label = item(QStringLiteral("nextUpCountdown"));
            const QString text = label && seen(QStringLiteral("nextUpCard")) ? label->property("text").toString()
                                                                           : QString();
            if (!text.isEmpty() && (shownTexts.isEmpty() || shownTexts.last() != text))
                shownTexts << text;
            QTest::qWait(40);
        }
        QStringList expected;
        for (int left = 10; left >= 1; --left)
            expected << QStringLiteral("Starts in %1 s").arg(left);
        QCOMPARE(shownTexts, expected);
        QVERIFY2(counted.elapsed() >= 8500, qPrintable(QString::number(counted.elapsed())));
        QCOMPARE(screen->vod()->item->key, QStringLiteral("movie:1002"));
        QTRY_VERIFY(!seen(QStringLiteral("nextUpCard")));

        // The keys are the screen's again.
        QTRY_VERIFY2(screen->hasActiveFocus(), focusPath());
        QTest::keyClick(_window, Qt::Key_Down);
        QTRY_COMPARE(screen->volume(), 95.0);
    }
};

ZELVO_TEST_MAIN(PlayerWindowTest)

#include "tst_playerwindow.moc"
} // namespace tst_playerwindow
