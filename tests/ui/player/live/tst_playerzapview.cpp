// What the window shows while a live screen zaps, read back every 40 ms:
// three channels that each carry a colour mark of their own, played by
// real libmpv from the loopback provider. The window is never all black
// and the old channel's mark stays until the new channel's appears.
#include "ui/player/playerscreenkit.h"

#include "features/downloads/downloadhold.h"
#include "player/slots/dualplayer.h"
#include "player/slots/openplaybacks.h"
#include "support/markedchannels.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <mutex>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerzapview {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// Two tests zap round the same channels and judge every picture sampled along the way. The first
// allows two connections and samples window grabs from a timer on the GUI thread. The second cuts
// the account to one connection and collects frames through RenderedFrames on the render thread,
// while a timer compares the still on screen with the one the player holds. Both reduce a picture
// to a Sample and apply the same rule: the old mark until the new one is first seen, the new one
// from then on. The account, window and channel list are shared, and a change of the connection
// limit rebuilds the list.
constexpr int kChannels = 3;
// Twenty zaps over three channels make six full rounds and two steps more: the last one goes from
// index 19 % 3 = 1 to 20 % 3 = 2, so the wrap from last to first is crossed six times.
constexpr int kZaps = 20;
// Stream ids count up from here, and a channel's mark is its id minus this value: id 702 carries
// mark 1. Both the media set-up and markOf() depend on that.
constexpr qint64 kFirstId = 701;
constexpr int kOpenMs = 20000;
constexpr int kSwitchMs = 25000;

// One picture reduced to what the checks need. The time is in milliseconds on the clock of whoever
// took it, so samples of the two readers can't be compared by time; dark is a share, with more
// than 0.9 counted as black.
struct Sample {
    qint64 at;
    int mark;
    double dark;
};

// Every frame the window renders, read back from its framebuffer on the
// render thread. What the render thread writes lives in a record that the
// connection's functor shares: a frame being read while the reader goes
// away still writes into live memory.
class RenderedFrames {
public:
    explicit RenderedFrames(QQuickWindow *window)
        : _state(std::make_shared<State>())
    {
        _state->window = window;
        _state->clock.start();
        // The direct connection runs read() on the thread that emits afterRendering, where the GL
        // context is current. A queued call would land on the GUI thread, without that context and
        // after the frame.
        _sub = QObject::connect(
            window, &QQuickWindow::afterRendering, window, [state = _state] { state->read(); },
            Qt::DirectConnection);
    }
    ~RenderedFrames() { QObject::disconnect(_sub); }

    // Hands over the frames gathered since the last call and leaves the list empty, so no frame is
    // returned twice. A caller that wants a longer run has to append the results itself.
    QList<Sample> take()
    {
        std::lock_guard lock(_state->mutex);
        return std::exchange(_state->frames, {});
    }

private:
    struct State {
        void read()
        {
            // The window's size is in logical units, the framebuffer's in pixels: 640 wide at a
            // ratio of 1.5 is 960 to read.
            const QSize size = window->size() * window->devicePixelRatio();
            QOpenGLContext *context = QOpenGLContext::currentContext();
            if (!context || size.isEmpty())
                return;
            // Raw GL calls inside a Qt Quick frame must stand between these two calls, or the
            // scene graph goes on with assumptions about GL state that no longer hold.
            window->beginExternalCommands();
            QOpenGLFunctions *gl = context->functions();
            // The binding found here is put back after the read, so that whatever renders next
            // still draws into its own target.
            GLint previous = 0;
            gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
            gl->glBindFramebuffer(GL_FRAMEBUFFER, context->defaultFramebufferObject());
            // Four bytes a pixel match GL_RGBA with GL_UNSIGNED_BYTE, and rows of whole pixels
            // also meet GL's default alignment of 4, so the read fills the image without padding.
            QImage image(size, QImage::Format_RGBA8888);
            gl->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
            gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
            window->endExternalCommands();
            // glReadPixels delivers the bottom row first, unlike a grabbed image, and only this
            // call to shown() passes true. The picture is evaluated before the lock is taken, so
            // take() on the GUI thread waits for no more than an append.
            const Sample sample{clock.elapsed(), MarkedChannels::shown(image, true), MarkedChannels::darkShare(image)};
            std::lock_guard lock(mutex);
            frames.append(sample);
        }

        QQuickWindow *window = nullptr;
        QElapsedTimer clock;
        std::mutex mutex;
        QList<Sample> frames;
    };

    std::shared_ptr<State> _state;
    QMetaObject::Connection _sub;
};

} // namespace

class PlayerZapViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        QVERIFY(_data.isValid());
        // Two connections (a switch opens beside the old picture) and three
        // plain channels of their own.
        const QString data = providerCopy(_data.path(), [](const QString &path, QJsonDocument &json) {
            if (path == QLatin1String("player_api.json")) {
                QJsonObject root = json.object();
                QJsonObject user = root.value(QStringLiteral("user_info")).toObject();
                user.insert(QStringLiteral("max_connections"), QStringLiteral("2"));
                root.insert(QStringLiteral("user_info"), user);
                json.setObject(root);
            } else if (path == QLatin1String("get_live_streams.json")) {
                QJsonArray streams = json.array();
                const QJsonObject model = streams.first().toObject();
                for (int i = 0; i < kChannels; ++i) {
                    // Each new stream is a copy of the provider's first one, so it has every field
                    // the catalogue expects; only the id, the name and the guide link differ.
                    QJsonObject stream = model;
                    stream.insert(QStringLiteral("stream_id"), kFirstId + i);
                    stream.insert(QStringLiteral("name"), QStringLiteral("Mark %1").arg(i));
                    stream.remove(QStringLiteral("epg_channel_id"));
                    streams.append(stream);
                }
                json.setArray(streams);
            }
        });
        QVERIFY(!data.isEmpty());
        _account = std::make_unique<KitAccount>(data);
        QVERIFY(_account->start());
        QCOMPARE(_account->open().kind, RefreshOutcomeKind::ok);
        const FakeMedia media = FakeMedia::ensure();
        QVERIFY2(media.isValid(), qPrintable(media.error));
        _account->provider().setMedia(media);
        // One format serves all the files, which leaves the index given to ensure() as the
        // difference between them.
        MarkedChannels::Format format;
        format.size = QSize(320, 240);
        format.keyframeEvery = 12;
        format.kbps = 800;
        format.h264 = false;
        for (int i = 0; i < kChannels; ++i) {
            QString error;
            const QString ts = MarkedChannels::ensure(FakeMedia::defaultDir(), i, format, &error);
            QVERIFY2(!ts.isEmpty(), qPrintable(error));
            QVERIFY(_account->provider().setLiveMedia(kFirstId + i, ts));
        }
        // Catalogue order decides the zapping order and need not follow the ids, which is why the
        // tests ask markOf() for a mark instead of using the list index.
        for (const ChannelPtr &channel : _account->state().catalog()->channels)
            if (channel->name.startsWith(QLatin1String("Mark ")))
                _list.append(channel);
        QCOMPARE(_list.size(), kChannels);
        _window = videoWindow();
        QVERIFY(_window->isExposed());
    }
    void cleanupTestCase()
    {
        // The screen goes before the window that shows it, and the account whose provider feeds
        // both goes last.
        _screen.reset();
        _window.reset();
        _account.reset();
    }

    void zapsKeepThePicture()
    {
        // The flag is static and so outlasts a screen; left set, it would make these switches
        // sequential although the account allows two connections.
        DualPlayer::setSequentialOnly(false);
        installCountingDownloads();
        _screen = showScreen(*_window, _list.first(), _list, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        // Sampling may start only once the first mark is visible, because zap 0 expects it from
        // its very first sample.
        QTRY_VERIFY_WITH_TIMEOUT(MarkedChannels::shown(_window->grabWindow()) == markOf(0), kOpenMs);

        QElapsedTimer clock;
        clock.start();
        QList<Sample> samples;
        QTimer reader;
        reader.setInterval(40);
        // Runs on the GUI thread whenever the waits below spin the event loop, so the list needs
        // no lock.
        connect(&reader, &QTimer::timeout, this, [&] {
            const QImage image = _window->grabWindow();
            samples.append({clock.elapsed(), MarkedChannels::shown(image), MarkedChannels::darkShare(image)});
        });
        reader.start();
        for (int zap = 0; zap < kZaps; ++zap) {
            QCOMPARE(_screen->channel()->key, _list.at(zap % kChannels)->key);
            const int from = markOf(zap % kChannels);
            const int to = markOf((zap + 1) % kChannels);
            const qint64 started = clock.elapsed();
            _screen->zap(+1);
            // The screen dropping its pending channel is not enough: the latest grab must show the
            // new mark too.
            QTRY_VERIFY_WITH_TIMEOUT(!_screen->pendingChannel() && !samples.isEmpty() && samples.last().mark == to,
                                     kSwitchMs);
            QCOMPARE(_screen->channel()->key, _list.at((zap + 1) % kChannels)->key);
            // The old slot is freed shortly after the swap; the picture
            // stays through it.
            QTRY_VERIFY_WITH_TIMEOUT(MpvPlayer::liveCount() == 1, 10000);
            // At 40 ms a grab this adds up to about seven samples after the old player is gone, so
            // a picture lost with it would be noticed.
            QTest::qWait(300);
            bool arrived = false;
            for (const Sample &sample : std::as_const(samples)) {
                // The list keeps the samples of all zaps; older ones were judged against other
                // marks.
                if (sample.at < started)
                    continue;
                QVERIFY2(sample.dark <= 0.9, qPrintable(QStringLiteral("zap %1: black at +%2 ms")
                                                            .arg(zap)
                                                            .arg(sample.at - started)));
                // Once set, this stays set for the zap. Marks 0, 0, 1, 1 pass for a zap from 0 to
                // 1, while 0, 1, 0 fails at the third sample, as does a sample with neither mark.
                arrived = arrived || sample.mark == to;
                const int expected = arrived ? to : from;
                QVERIFY2(sample.mark == expected, qPrintable(QStringLiteral("zap %1: mark %2 at +%3 ms, %4 expected")
                                                                 .arg(zap)
                                                                 .arg(sample.mark)
                                                                 .arg(sample.at - started)
                                                                 .arg(expected)));
            }
            QVERIFY(arrived);
        }
        reader.stop();
        // More than 200 samples in all, ten a zap on average; with fewer, a short gap could have
        // slipped between two grabs.
        QVERIFY(samples.size() > kZaps * 10);
        _screen.reset();
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
    }

    // On a provider that allows one connection every switch closes the old
    // stream before the next opens: the still of the old picture stands
    // in for it until the new channel draws. Read from every frame the
    // window renders: a grab renders afresh and can miss what was shown.
    void sequentialZapsShowTheStill()
    {
        QVERIFY(setConnections(QStringLiteral("1")));
        // A failed check returns from the test early, and the guard restores the limit of two
        // connections on that way out as well.
        auto restore = qScopeGuard([this] { setConnections(QStringLiteral("2")); });
        QVERIFY(isSingleConnection(_account->state().accountInfo()));
        DualPlayer::setSequentialOnly(false);
        installCountingDownloads();
        _screen = showScreen(*_window, _list.first(), _list, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(_screen->started(), kOpenMs);
        QVERIFY(_screen->single());
        QTRY_VERIFY_WITH_TIMEOUT(MarkedChannels::shown(_window->grabWindow()) == markOf(0), kOpenMs);

        RenderedFrames frames(_window.get());
        // Whenever the player holds a still, the screen draws that one over
        // its whole area; the window renders at least every 40 ms.
        int held = 0;
        int drawn = 0;
        QTimer pump;
        pump.setInterval(40);
        // Counts the ticks on which the player holds a still, and those of them on which the
        // screen shows that very JPEG, visible and at full size. The update() then asks for a
        // frame, since afterRendering only comes when the window renders.
        connect(&pump, &QTimer::timeout, this, [&] {
            DualPlayer *dp = _screen->player();
            if (dp && dp->hasFreezeFrame()) {
                ++held;
                const auto *still = _screen->findChild<QQuickItem *>(QStringLiteral("playerFreezeFrame"));
                drawn += still && still->isVisible() && still->size() == _screen->size()
                    && still->property("jpeg").toByteArray() == *dp->freezeFrame();
            }
            _window->update();
        });
        pump.start();
        constexpr int kSequentialZaps = 6;
        for (int zap = 0; zap < kSequentialZaps; ++zap) {
            const int from = markOf(zap % kChannels);
            const int to = markOf((zap + 1) % kChannels);
            // Throws away the frames gathered before this zap, which belong to the previous one.
            frames.take();
            _screen->zap(+1);
            QList<Sample> samples;
            // Each poll first collects the new frames and then tests the state. The outer
            // parentheses keep the macro from splitting at the comma. As samples only grows, a
            // poll that finds no new frame still tests the latest one and loses nothing.
            QTRY_VERIFY_WITH_TIMEOUT((samples += frames.take(), !_screen->pendingChannel()
                                      && !_screen->player()->switching() && !samples.isEmpty()
                                      && samples.last().mark == to),
                                     kSwitchMs);
            QCOMPARE(_screen->channel()->key, _list.at((zap + 1) % kChannels)->key);
            QVERIFY(samples.size() > 10);
            bool arrived = false;
            for (const Sample &sample : std::as_const(samples)) {
                QVERIFY2(sample.dark <= 0.9, qPrintable(QStringLiteral("zap %1: black at %2 ms")
                                                            .arg(zap)
                                                            .arg(sample.at)));
                arrived = arrived || sample.mark == to;
                QVERIFY2(sample.mark == (arrived ? to : from),
                         qPrintable(QStringLiteral("zap %1: mark %2 at %3 ms, %4 expected")
                                        .arg(zap)
                                        .arg(sample.mark)
                                        .arg(sample.at)
                                        .arg(arrived ? to : from)));
            }
            QTRY_VERIFY_WITH_TIMEOUT(MpvPlayer::liveCount() == 1, 10000);
        }
        pump.stop();
        // The switches really went through the still, and it went with them.
        QVERIFY(held > 0);
        QCOMPARE(drawn, held);
        QVERIFY(!_screen->findChild<QQuickItem *>(QStringLiteral("playerFreezeFrame"))->isVisible());
        _screen.reset();
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
    }

private:
    // The provider's connection limit, as the next refresh of the account
    // reads it; the list follows the rebuilt catalogue.
    bool setConnections(const QString &count)
    {
        QFile file(_data.path() + QStringLiteral("/player_api.json"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonObject user = root.value(QStringLiteral("user_info")).toObject();
        user.insert(QStringLiteral("max_connections"), count);
        root.insert(QStringLiteral("user_info"), user);
        // Truncating keeps no tail of a longer old file, and the close below flushes the text
        // before the refresh makes the provider read it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QJsonDocument(root).toJson()) <= 0)
            return false;
        file.close();
        if (QCoro::waitFor(_account->state().refresh()).kind != RefreshOutcomeKind::ok)
            return false;
        // The old entries belong to the catalogue before the refresh. A count other than kChannels
        // makes the call fail, since the modulo indexing of the tests relies on a complete list.
        _list.clear();
        for (const ChannelPtr &channel : _account->state().catalog()->channels)
            if (channel->name.startsWith(QLatin1String("Mark ")))
                _list.append(channel);
        return _list.size() == kChannels;
    }

    // The mark a channel of the list carries.
    int markOf(int index) const { return int(_list.at(index)->variants.first().streamId - kFirstId); }

    // Members are destroyed from the last to the first, so the directory the provider serves from
    // outlives the account, and the window outlives the screen.
    QTemporaryDir _data;
    std::unique_ptr<KitAccount> _account;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<PlayerScreen> _screen;
    QList<ChannelPtr> _list;
};

ZELVO_PLAYER_TEST_MAIN(PlayerZapViewTest)

#include "tst_playerzapview.moc"
} // namespace tst_playerzapview
