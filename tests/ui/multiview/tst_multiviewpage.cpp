// The multiview page in the real root view under Xvfb: it loads without QML
// warnings, asks for the setup on its first empty open, stores the card
// chosen there, takes the tile count from the top bar and leaves on Escape;
// with a title playing, the bar's options button and the tile's menu open
// the tile options, and these the player's audio and options sheets.
#include "support/testmain.h"
#include "ui/shell/shelltestkit.h"
#include "app/startup.h"
#include "data/profilestore.h"
#include "data/settings/settingsstore.h"
#include "player/mpvplayer.h"
#include "player/openplaybacks.h"
#include "state/appstate.h"
#include "support/fakemedia.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "ui/multiview/multiviewscreen.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_multiviewpage {

using namespace zelvo;

class MultiviewPageTest : public test::ShellViewTest {
    Q_OBJECT

    void click(QQuickItem *target)
    {
        QVERIFY(target && target->isVisible());
        QVERIFY(test::waitFrameSwapped(_window));
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_window, Qt::LeftButton, {}, centre.toPoint());
    }

    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() ? found : nullptr;
    }

    // Clicks name once its sheet has slid in.
    void clickShown(const QString &name)
    {
        QQuickItem *target = nullptr;
        QTRY_VERIFY2((target = shown(name)) && target->mapToScene(QPointF(0, target->height())).y() <= _window->height(),
                     qPrintable(name));
        QTest::qWait(300);
        click(target);
    }

    // A press above a bottom sheet closes it.
    void closeSheet(const QString &name)
    {
        QTest::mouseClick(_window, Qt::LeftButton, {}, QPoint(_window->width() / 2, 4));
        QTRY_VERIFY2(!shown(name), qPrintable(name));
        QTest::qWait(300);
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }
    void init() { beginCase(); }
    void cleanup()
    {
        endCase();
        OpenPlaybacks::resetForTest();
    }

    // Opened as a player screen hands over a title: tile 1 plays it from the
    // same address and position; then the tile options.
    void handedOverTitleAndItsOptions()
    {
        test::FakeProvider provider(test::fixturesDir() + QStringLiteral("/provider"));
        const test::FakeMedia media = test::FakeMedia::ensure();
        QVERIFY2(media.isValid(), qPrintable(media.error));
        provider.setMedia(media);
        QVERIFY(provider.listen());
        QCoro::waitFor(StartUp::_services());
        QVERIFY(openRootView(QStringLiteral("shellRail")));
        AppState &state = AppState::instance();
        state.settings().setMultiviewSetupDone();
        const Profile profile(QStringLiteral("mv"), QStringLiteral("Loop"), provider.baseUrl(), QStringLiteral("demo"),
                              QStringLiteral("demo-pass"));
        QCoro::waitFor(state.profiles().upsert(profile));
        QCoro::waitFor(state.openProfile(profile));
        QTRY_COMPARE_WITH_TIMEOUT(state.catalogStatus(), CatalogStatus::ready, 15000);

        // As a player screen hands over: the title, its address and position.
        const MoviePtr movie = state.catalog()->movies.at(0);
        const QString source = provider.movieUrl(movie->streamId, movie->extension);
        QString error;
        evaluateInShell(QStringLiteral("Nav.push(shell, \"MultiviewScreen\", {initial: {key: \"%1\", fromMs: 1200, "
                                       "source: \"%2\"}, handoff: {fullscreen: false, downloadsHeld: false}})")
                            .arg(movie->key, source),
                        &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(topPage(), QStringLiteral("multiviewScreen"));
        // The stack takes no clicks while the page comes in.
        QTRY_VERIFY(!stack()->property("busy").toBool());
        auto *screen = qobject_cast<MultiviewScreen *>(item(QStringLiteral("mvScreenItem")));
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).media() && screen->tile(0).media()->playing(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).hasContent(), 20000);
        QCOMPARE(screen->tile(0).url, std::optional<QString>(source));
        QCOMPARE(screen->tile(0).savedMs, std::optional<qint64>(1200));
        QTRY_VERIFY_WITH_TIMEOUT(screen->tile(0).media()->position().value_or(0) >= 1.1, 20000);

        // The pointer rests on the bar, so the chrome stays.
        QQuickItem *more = nullptr;
        QTRY_VERIFY((more = item(QStringLiteral("mvMore"))) && more->isVisible());
        const QPoint over = more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint();
        QTest::mouseMove(_window, over);
        QTRY_VERIFY(screen->chrome());
        // Once more now that the bar takes the pointer.
        QTest::mouseMove(_window, over + QPoint(1, 0));
        click(more);
        // The bar, the tile's label and the tile's options draw their icons.
        QTRY_VERIFY(shown(QStringLiteral("mvOptAudio")));
        QCOMPARE(test::undrawnCharacters(_window->contentItem()), QStringList());
        clickShown(QStringLiteral("mvOptAudio"));
        QTRY_VERIFY(shown(QStringLiteral("audioSheet")));
        closeSheet(QStringLiteral("audioSheet"));
        click(more);
        clickShown(QStringLiteral("mvOptSubs"));
        QTRY_VERIFY(shown(QStringLiteral("subtitleSheet")));
        closeSheet(QStringLiteral("subtitleSheet"));

        // The tile's menu leads to the same options.
        QQuickItem *tile = item(QStringLiteral("tile0"));
        QVERIFY(tile);
        QTest::mouseClick(_window, Qt::RightButton, {},
                          tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint());
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = shown(QStringLiteral("mvMenuOptions"))));
        QTest::qWait(300);
        click(entry);
        clickShown(QStringLiteral("mvOptMore"));
        QTRY_VERIFY(shown(QStringLiteral("playerOptionsSheet")));
        closeSheet(QStringLiteral("playerOptionsSheet"));
        QVERIFY(screen->tile(0).media());
        // The players go before their provider does.
        closeRootView();
        QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
    }

    void setupOnFirstOpenThenCountAndLeave()
    {
        SecureStorage::setInstanceForTest(std::make_unique<MemorySecureStorage>());
        QCoro::waitFor(StartUp::_services());
        openRootView(QStringLiteral("shellRail"));
        SettingsStore &settings = AppState::instance().settings();
        QString error;
        evaluateInShell(QStringLiteral("Nav.push(shell, \"MultiviewScreen\", {})"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_COMPARE(topPage(), QStringLiteral("multiviewScreen"));
        // Never chosen before: the chooser opens by itself, nothing selected.
        QTRY_VERIFY(item(QStringLiteral("mvSetup")) != nullptr);
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = item(QStringLiteral("mvLayoutCard1"))) != nullptr);
        // The sheet has slid in once the card lies inside the window.
        QTRY_VERIFY(card->isVisible() && card->width() > 0 &&
                    card->mapToScene(QPointF(0, card->height())).y() <= _window->height());
        QTest::qWait(400);
        QVERIFY(!card->property("selected").toBool());
        click(card);
        QTRY_VERIFY(settings.multiviewSetupDone());
        QCOMPARE(settings.multiviewLayout(2), 1);
        QCOMPARE(settings.multiviewCount(), 2);

        QTRY_VERIFY(!item(QStringLiteral("mvSetup")) || !item(QStringLiteral("mvSetup"))->isVisible());
        QTest::qWait(400);
        click(item(QStringLiteral("mvCount3")));
        QTRY_COMPARE(settings.multiviewCount(), 3);
        QTRY_VERIFY(item(QStringLiteral("tile2")) != nullptr);

        // A divider drag with the mouse writes its ratios only when it ends.
        QQuickItem *handle = nullptr;
        QTRY_VERIFY((handle = item(QStringLiteral("mvHandle0"))) != nullptr && handle->isVisible());
        QSignalSpy written(&settings, &SettingsStore::changed);
        const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(_window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(_window, from + QPoint(step * 8, 0), 10);
        QCOMPARE(written.count(), 0);
        QTest::mouseRelease(_window, Qt::LeftButton, {}, from + QPoint(80, 0));
        QTRY_VERIFY(written.count() > 0);
        const auto a = settings.multiviewRatio(3, QStringLiteral("bigLeft"));
        QVERIFY(a.has_value());
        QVERIFY2(*a > 0.7 && *a <= 0.8, qPrintable(QString::number(*a)));
        QVERIFY(!settings.multiviewRatio(3, QStringLiteral("bigLeft"), 2).has_value());

        _window->requestActivate();
        QTRY_VERIFY(top()->hasActiveFocus());
        // Enter on the empty sound tile opens the picker; without an account
        // it offers only its close actions.
        _window->requestActivate();
        top()->forceActiveFocus();
        QTRY_VERIFY(top()->hasActiveFocus());
        QTest::keyClick(_window, Qt::Key_Return);
        QQuickItem *close = nullptr;
        QTRY_VERIFY((close = item(QStringLiteral("mvPickerClose"))) != nullptr && close->isVisible());
        QTest::qWait(300);
        click(close);
        QTRY_VERIFY(!close->isVisible());
        QTest::qWait(300);
        _window->requestActivate();
        top()->forceActiveFocus();
        QTRY_VERIFY(top()->hasActiveFocus());
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(topPage() != QStringLiteral("multiviewScreen"));
    }
};

ZELVO_TEST_MAIN(MultiviewPageTest)

#include "tst_multiviewpage.moc"
} // namespace tst_multiviewpage
