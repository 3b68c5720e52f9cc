// A real mouse drag over the on-demand seek bar on real libmpv: the drag
// makes one exact seek when it ends, the preview follows it, and the
// thumbnails of the hidden player come at most one per 334 ms.
#include "ui/player/playerscreenkit.h"

#include "core/monotonic.h"
#include "player/mediafiles.h"
#include "player/slots/openplaybacks.h"
#include "ui/viewtestkit.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerscrub {

using namespace zelvo;
using namespace zelvo::test;

namespace {

constexpr int kOpenMs = 20000;

// The hidden player's engine, noting when each grab starts.
class CountingEngine : public SeekThumbEngine {
public:
    CountingEngine(std::shared_ptr<SeekThumbEngine> inner, QList<qint64> *grabs)
        : _inner(std::move(inner)), _grabs(grabs)
    {
    }
    QCoro::Task<> open(QString url) override { return _inner->open(std::move(url)); }
    QCoro::Task<std::optional<QByteArray>> grab(double positionSeconds) override
    {
        _grabs->append(monotonicMs());
        return _inner->grab(positionSeconds);
    }
    void dispose() override { _inner->dispose(); }

private:
    std::shared_ptr<SeekThumbEngine> _inner;
    QList<qint64> *_grabs;
};

struct Seek {
    double seconds = 0;
    SeekMode mode = SeekMode::exact;
};

} // namespace

class PlayerScrubTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        _account = std::make_unique<KitAccount>();
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
    }
    void cleanupTestCase() { _account.reset(); }
    void cleanup()
    {
        PlayerScreen::seekEngine = &mpvSeek;
        PlayerScreen::thumbEngine = &MpvSeekThumbEngine::create;
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
    }

    // 50 moves over 2 s, then the release.
    void scrub()
    {
        QString error;
        const QString file = seekVideo(120, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto movie = testMovie(9201, QStringLiteral("Scrub"));
        CountingDownloads &downloads = installCountingDownloads();
        downloads.copies.insert(movie->key, file);

        QList<Seek> seeks;
        PlayerScreen::seekEngine = [&seeks](QPointer<MpvPlayer> player, double seconds, SeekMode mode) {
            seeks << Seek{seconds, mode};
            return mpvSeek(player, seconds, mode);
        };
        QList<qint64> grabs;
        PlayerScreen::thumbEngine = [&grabs]() -> std::shared_ptr<SeekThumbEngine> {
            return std::make_shared<CountingEngine>(MpvSeekThumbEngine::create(), &grabs);
        };

        QmlHarness harness;
        QQuickWindow *window = harness.load(R"(
            import QtQuick
            import Zelvo.Player
            Window {
                width: 640; height: 360
                color: "black"
                PlayerScreenItem { objectName: "screen"; id: screen; anchors.fill: parent }
                SeekBarRow {
                    screen: screen
                    anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
                    anchors.margins: 16
                }
            })");
        QVERIFY(window);
        auto *screen = qobject_cast<PlayerScreen *>(harness.item(QStringLiteral("screen")));
        QVERIFY(screen);
        VodTarget target;
        target.item = movie;
        target.start = std::chrono::seconds(10);
        screen->setInputs(nullptr, {}, target);
        screen->setUp();
        QTRY_VERIFY_WITH_TIMEOUT(activePlayer(*screen) && activePlayer(*screen)->playing()
                                     && screen->seekDuration() > 100000,
                                 kOpenMs);
        QQuickItem *slider = harness.item(QStringLiteral("seekSlider"));
        QVERIFY(slider && slider->isEnabled());
        seeks.clear();

        const auto at = [&](double share) {
            return slider->mapToScene(QPointF(slider->width() * share, slider->height() / 2)).toPoint();
        };
        QTest::mousePress(window, Qt::LeftButton, {}, at(0.2));
        QTRY_VERIFY(screen->previewOn());
        for (int i = 1; i <= 50; ++i) {
            QTest::qWait(40);
            QTest::mouseMove(window, at(0.2 + 0.5 * i / 50.0));
        }
        QVERIFY(screen->scrubbing());
        QVERIFY(screen->previewAt() > 0);
        QVERIFY(seeks.isEmpty());
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(0.7));
        const double released = screen->seekPosition();
        QVERIFY(!screen->previewOn());
        QTRY_VERIFY_WITH_TIMEOUT(!screen->scrubbing(), 10000);
        QTest::qWait(500);

        QCOMPARE(seeks.size(), 1);
        QCOMPARE(seeks.first().mode, SeekMode::exact);
        QVERIFY2(std::abs(seeks.first().seconds * 1000 - released) <= 1,
                 qPrintable(QStringLiteral("%1 vs %2").arg(seeks.first().seconds).arg(released)));
        QVERIFY2(std::abs(positionOf(*screen) * 1000 - released) < 1500, qPrintable(QString::number(positionOf(*screen))));
        qInfo() << "thumbnail grabs at" << grabs;
        QVERIFY2(grabs.size() <= 7, qPrintable(QString::number(grabs.size())));
        // Grabs are spaced from their starts, and the first one starts by
        // waiting for the hidden player to open: its picture is asked late
        // when opening is slow (a busy machine), so the spacing holds from
        // the second picture on.
        for (int i = 2; i < grabs.size(); ++i)
            QVERIFY2(grabs.at(i) - grabs.at(i - 1) >= 334, qPrintable(QString::number(grabs.at(i) - grabs.at(i - 1))));
        screen->dispose();
    }

private:
    std::unique_ptr<KitAccount> _account;
};

ZELVO_PLAYER_TEST_MAIN(PlayerScrubTest)

#include "tst_playerscrub.moc"
} // namespace tst_playerscrub
