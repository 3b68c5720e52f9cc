// The multiview page in the real root view under Xvfb: it loads without QML
// warnings, asks for the setup on its first empty open, stores the card
// chosen there, takes the tile count from the top bar and leaves on Escape;
// with a title playing, the bar's options button and the tile's menu open
// the tile options, and these the player's audio and options sheets; a
// tile dragged onto another with the mouse, its label row on a 4:3 picture;
// the touch lock over the screen.
#include "support/testmain.h"
#include "ui/shell/shelltestkit.h"
#include "app/startup.h"
#include "data/profilestore.h"
#include "data/settings/settingsstore.h"
#include "player/mpv/mpvplayer.h"
#include "player/slots/openplaybacks.h"
#include "state/appstate.h"
#include "support/fakemedia.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "ui/multiview/multiviewscreen.h"

#include <QCoroTask>
#include <QElapsedTimer>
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

    static QPoint centreOf(QQuickItem *target)
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }

    // The opacity an item is drawn with: its own times its ancestors'.
    static double drawnOpacity(QQuickItem *target)
    {
        double opacity = 1;
        for (QQuickItem *at = target; at; at = at->parentItem())
            opacity *= at->opacity();
        return opacity;
    }

    // The services, the root view and an account on the loopback provider
    // with its catalogue loaded.
    bool openAccount(test::FakeProvider &provider, const test::FakeMedia &media)
    {
        provider.setMedia(media);
        if (!provider.listen())
            return false;
        QCoro::waitFor(StartUp::_services());
        if (!openRootView(QStringLiteral("shellRail")))
            return false;
        AppState &state = AppState::instance();
        state.settings().setMultiviewSetupDone();
        const Profile profile(QStringLiteral("mv"), QStringLiteral("Loop"), provider.baseUrl(), QStringLiteral("demo"),
                              QStringLiteral("demo-pass"));
        QCoro::waitFor(state.profiles().upsert(profile));
        QCoro::waitFor(state.openProfile(profile));
        return QTest::qWaitFor([&] { return state.catalogStatus() == CatalogStatus::ready; }, 15000);
    }

    MultiviewScreen *pushScreen()
    {
        QString error;
        evaluateInShell(QStringLiteral("Nav.push(shell, \"MultiviewScreen\", {})"), &error);
        if (!error.isEmpty() || !QTest::qWaitFor([&] { return topPage() == QStringLiteral("multiviewScreen"); }))
            return nullptr;
        // The stack takes no clicks while the page comes in.
        if (!QTest::qWaitFor([&] { return !stack()->property("busy").toBool(); }))
            return nullptr;
        return qobject_cast<MultiviewScreen *>(item(QStringLiteral("mvScreenItem")));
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

    // Two channels side by side (their pictures are 4:3); tile 1 dragged
    // onto tile 2 with the mouse.
    void tileDraggedOntoAnother()
    {
        test::FakeProvider provider(test::fixturesDir() + QStringLiteral("/provider"));
        const test::FakeMedia media = test::FakeMedia::ensure();
        QVERIFY2(media.isValid(), qPrintable(media.error));
        QVERIFY(openAccount(provider, media));
        MultiviewScreen *screen = pushScreen();
        QVERIFY(screen);
        QCOMPARE(screen->count(), 2);
        const CatalogPtr catalog = AppState::instance().catalog();
        screen->assign(0, catalog->channels.at(0));
        screen->assign(1, catalog->channels.at(1));
        for (int i = 0; i < 2; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(screen->tile(i).hasContent() && screen->tile(i).media()
                                         && screen->tile(i).media()->playing()
                                         && screen->tile(i).media()->videoWidth() > 0, 20000);
        }
        const QString first = screen->tile(0).name;
        const QString second = screen->tile(1).name;
        QQuickItem *from = item(QStringLiteral("tile0"));
        QQuickItem *to = item(QStringLiteral("tile1"));
        QVERIFY(from && to);

        // The label row sits at the bottom of the picture as it shows (a
        // 4:3 picture fitted whole in the tile), 2 px inside its edges.
        const QSizeF video(screen->tile(0).media()->videoWidth(), screen->tile(0).media()->videoHeight());
        QCOMPARE(video.width() * 3, video.height() * 4);
        const double scale = std::min(from->width() / video.width(), from->height() / video.height());
        QRectF picture(0, 0, video.width() * scale, video.height() * scale);
        picture.moveCenter(QPointF(from->width() / 2, from->height() / 2));
        QQuickItem *label = test::findItem(from, QStringLiteral("mvTileLabel"));
        QVERIFY(label && label->isVisible());
        QTRY_VERIFY2(qAbs(label->y() + label->height() - (picture.bottom() - 2)) < 1
                         && qAbs(label->x() - (picture.left() + 2 + 6)) < 1,
                     qPrintable(QStringLiteral("row at %1,%2 for a picture %3,%4 %5x%6")
                                    .arg(label->x()).arg(label->y() + label->height())
                                    .arg(picture.x()).arg(picture.y()).arg(picture.width()).arg(picture.height())));

        // Pressed, moved in steps onto the other tile: the card follows the
        // pointer above every tile, the target is highlighted.
        QVERIFY(test::waitFrameSwapped(_window));
        const QPoint start = centreOf(from);
        const QPoint end = centreOf(to);
        QTest::mousePress(_window, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 20; ++step)
            QTest::mouseMove(_window, start + (end - start) * step / 20, 10);
        QTRY_COMPARE(screen->dragging(), 0);
        QQuickItem *card = item(QStringLiteral("mvDragCard"));
        QVERIFY(card && card->isVisible());
        const QPointF cardCentre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
        QVERIFY2((cardCentre - QPointF(end)).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("card at %1,%2, pointer at %3,%4")
                                .arg(cardCentre.x()).arg(cardCentre.y()).arg(end.x()).arg(end.y())));
        QVERIFY(!from->isAncestorOf(card) && !to->isAncestorOf(card));
        QCOMPARE(drawnOpacity(card), 0.9);
        QCOMPARE(drawnOpacity(from), 0.35);
        // Drawn after the tiles: a later sibling of what holds them.
        QQuickItem *holder = to;
        while (holder && holder->parentItem() != card->parentItem())
            holder = holder->parentItem();
        QVERIFY(holder);
        const QList<QQuickItem *> order = card->parentItem()->childItems();
        QVERIFY(order.indexOf(card) > order.indexOf(holder) && card->z() >= holder->z());
        QQuickItem *highlight = test::findItem(to, QStringLiteral("mvDropHighlight"));
        QVERIFY(highlight);
        QTRY_VERIFY(highlight->isVisible());
        QVERIFY(!test::findItem(from, QStringLiteral("mvDropHighlight"))->isVisible());

        QTest::mouseRelease(_window, Qt::LeftButton, {}, end);
        QTRY_COMPARE(screen->tile(1).name, first);
        QCOMPARE(screen->tile(0).name, second);
        QCOMPARE(screen->dragging(), -1);
        QVERIFY(!card->isVisible());
        QVERIFY(!highlight->isVisible());
        QCOMPARE(drawnOpacity(from), 1.0);
        // The sound went with the dragged content.
        QCOMPARE(screen->audio(), 1);
        // Left as a person leaves it: the tiles' players go before the window.
        _window->requestActivate();
        top()->forceActiveFocus();
        QTRY_VERIFY(top()->hasActiveFocus());
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(topPage() != QStringLiteral("multiviewScreen"));
        QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
        closeRootView();
    }

    // Locked, the screen takes no click or back; holding the badge for a
    // second unlocks. The badge covers the button it is given, also after
    // the window changed size.
    void lockLayerOverTheScreen()
    {
        QCoro::waitFor(StartUp::_services());
        QVERIFY(openRootView(QStringLiteral("shellRail")));
        AppState::instance().settings().setMultiviewSetupDone();
        MultiviewScreen *screen = pushScreen();
        QVERIFY(screen);
        screen->setLocked(true);
        QQuickItem *layer = nullptr;
        QTRY_VERIFY((layer = shown(QStringLiteral("playerLockLayer"))));
        QQuickItem *badge = item(QStringLiteral("playerUnlockBadge"));
        QVERIFY(badge);
        QVERIFY(test::waitFrameSwapped(_window));
        // No lock button on this screen: the badge row is centred, 20 px down.
        QCOMPARE(badge->mapToScene(QPointF(0, 0)).y(), 20.0);
        QQuickItem *row = badge->parentItem();
        QVERIFY(qAbs(row->mapToScene(QPointF(row->width() / 2, 0)).x() - _window->width() / 2.0) <= 1);

        // A click on the empty tile opens no picker; Escape stays.
        QTest::mouseClick(_window, Qt::LeftButton, {}, centreOf(item(QStringLiteral("tile1"))));
        QTest::qWait(300);
        QVERIFY(!shown(QStringLiteral("mvPickerClose")));
        _window->requestActivate();
        top()->forceActiveFocus();
        QTRY_VERIFY(top()->hasActiveFocus());
        QTest::keyClick(_window, Qt::Key_Escape);
        QTest::qWait(300);
        QCOMPARE(topPage(), QStringLiteral("multiviewScreen"));
        QVERIFY(screen->locked());

        // Given a button, the badge sits over it, and follows it when the
        // window's width moves the top bar.
        QQuickItem *button = item(QStringLiteral("mvFullscreen"));
        QVERIFY(button);
        screen->setLockButton(button);
        QTRY_VERIFY(qAbs(badge->mapToScene(QPointF(24, 24)).x() - centreOf(button).x()) <= 1);
        QCOMPARE(qRound(badge->mapToScene(QPointF(24, 24)).y()), centreOf(button).y());
        const int before = centreOf(button).x();
        _window->resize(_window->width() - 200, _window->height());
        QTRY_VERIFY(centreOf(button).x() != before);
        QTRY_VERIFY(qAbs(badge->mapToScene(QPointF(24, 24)).x() - centreOf(button).x()) <= 1);

        // Held for a second: unlocked while still pressed.
        QElapsedTimer held;
        const QPoint onBadge = centreOf(badge);
        QTest::mousePress(_window, Qt::LeftButton, {}, onBadge);
        held.start();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->locked(), 3000);
        QVERIFY2(held.elapsed() >= 900, qPrintable(QString::number(held.elapsed())));
        // The layer is gone with the lock.
        QTest::mouseRelease(_window, Qt::LeftButton, {}, onBadge);
        QTRY_VERIFY(!shown(QStringLiteral("playerLockLayer")));
        QTest::keyClick(_window, Qt::Key_Escape);
        QTRY_VERIFY(topPage() != QStringLiteral("multiviewScreen"));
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
