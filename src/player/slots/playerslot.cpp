/*
 * Builds, feeds and frees one stream slot around a libmpv player and its video item. Creation
 * checks the address, makes the player and then the item on its core, waits for the render
 * context, and then sets the video track and tuning; nothing is loaded until open is called.
 * Options go out as a batch of property requests whose replies are read afterwards. Freeing runs
 * in the opposite direction, item before player, and then waits a limited time for the core to
 * report itself gone. The disposed flag links these paths: open refuses a freed slot, and a second
 * dispose returns at once.
 */
#include "player/slots/playerslot.h"

#include "core/log.h"
#include "player/mpv/mpvoptions.h"
#include "player/playererror.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QQuickWindow>

#include <chrono>

namespace zelvo {

using namespace std::chrono_literals;

namespace {

constexpr qint64 kVideoOutputStartMs = 10000;
constexpr qint64 kDestroyWaitMs = 10000;

} // namespace

PlayerSlot::HeadersHook PlayerSlot::headersFor = &PlayerSlot::_noHeaders;

std::optional<PlayerSlot::Headers> PlayerSlot::_noHeaders(const QString &)
{
    return std::nullopt;
}

PlayerSlot::Media PlayerSlot::media(const QString &url, std::optional<double> start)
{
    // An empty hook counts as no headers, so clearing headersFor does not break the call.
    return Media{url, start, headersFor ? headersFor(url) : std::nullopt};
}

QCoro::Task<std::shared_ptr<PlayerSlot>> PlayerSlot::create(QString url, bool live, bool refreshFromMemory, bool video,
                                                            QPointer<QQuickItem> surface, bool localFile)
{
    // Both checks come before anything is allocated, so a refused address or a missing surface
    // leaves nothing to free.
    if (!mpvoptions::acceptsUrl(url, localFile))
        throw PlayerError::aboutLink(QStringLiteral("not a stream address: %1"), url);
    if (!surface)
        throw PlayerError(QStringLiteral("no surface for the video"));
    std::shared_ptr<PlayerSlot> slot(new PlayerSlot);
    slot->url = url;
    slot->_localFile = localFile;
    MpvPlayer::Config config;
    config.cacheBytes = live ? mpvoptions::kLiveCacheBytes : mpvoptions::kOnDemandCacheBytes;
    config.localFile = localFile;
    slot->_player = std::make_unique<MpvPlayer>(config);
    slot->_controller = new MpvVideoItem(slot->_player->core(), surface);

    // The render context comes at the window's next sync: its signal wakes
    // the wait, the poll only bounds it.
    QTimer wake;
    wake.setSingleShot(true);
    // A ready signal restarts the timer at 0 ms, which ends the current 20 ms wait early.
    QObject::connect(slot->_controller, &MpvVideoItem::readyChanged, &wake, [&wake] { wake.start(0); });
    QElapsedTimer clock;
    clock.start();
    // The loop also ends when the surface or the item is destroyed, since both are guarded
    // pointers that turn null.
    while (surface && slot->_controller && !slot->_controller->ready() && clock.elapsed() < kVideoOutputStartMs) {
        wake.start(20ms);
        co_await wake;
    }
    if (!slot->_controller || !slot->_controller->ready()) {
        // The half-built slot is freed before the throw, because the caller never receives a slot
        // to dispose of.
        co_await dispose(slot);
        throw PlayerError(QStringLiteral("the video output did not start"));
    }
    // The helpers take a guarded pointer because the player can go away while one of them is
    // suspended; each then finds null and returns.
    QPointer<MpvPlayer> player(slot->_player.get());
    co_await setVideo(player, true);
    co_await tune(player, live, true);
    if (refreshFromMemory)
        co_await setOptions(player, mpvoptions::refreshFromMemoryOptions());
    if (!video)
        co_await setVideo(player, false);
    if (!player || slot->_disposed)
        throw PlayerError(QStringLiteral("the player was closed"));
    co_return slot;
}

QCoro::Task<> PlayerSlot::setOptions(QPointer<MpvPlayer> player, QList<QPair<QString, QVariant>> options)
{
    if (!player)
        co_return;
    // Sent all at once: libmpv handles them in order.
    QList<MpvPlayer::Request> requests;
    for (const auto &option : options)
        requests.append(player->setProperty(option.first, option.second));
    // Replies pair with options by index, which lets the log name the refused option. An
    // uninitialized-core error is passed over without a log line.
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const MpvReply reply = co_await requests[i];
        if (!reply.ok() && reply.error != MPV_ERROR_UNINITIALIZED)
            zlog("player", QStringLiteral("libmpv rejects %1: %2")
                               .arg(options.at(i).first, QString::fromUtf8(mpv_error_string(reply.error))));
    }
}

QCoro::Task<> PlayerSlot::tune(QPointer<MpvPlayer> player, bool live, bool hwdec)
{
    co_await setOptions(player, mpvoptions::streamTuning(live, hwdec));
}

QCoro::Task<> PlayerSlot::setVideo(QPointer<MpvPlayer> player, bool video)
{
    if (!player)
        co_return;
    const QString track = video ? QStringLiteral("auto") : QStringLiteral("no");
    const MpvReply reply = co_await player->setProperty(QStringLiteral("vid"), track);
    Q_UNUSED(reply);
}

QCoro::Task<> PlayerSlot::open(Media media)
{
    if (_disposed || !_player)
        throw PlayerError(QStringLiteral("the player was closed"));
    if (!mpvoptions::acceptsUrl(media.url, _localFile))
        throw PlayerError::aboutLink(QStringLiteral("not a stream address: %1"), media.url);
    co_await _player->load(media.url, media.start, media.headers);
}

QCoro::Task<> PlayerSlot::dispose(std::shared_ptr<PlayerSlot> slot)
{
    if (!slot || slot->_disposed)
        co_return;
    // Set before the first suspension, so a dispose that starts during the wait below returns
    // immediately.
    slot->_disposed = true;
    // Fetched while the player still exists; the shared flag stays readable after the reset and is
    // what the wait polls.
    std::shared_ptr<const std::atomic<bool>> destroyed = slot->_player ? slot->_player->destroyedFlag() : nullptr;
    if (MpvVideoItem *item = slot->_controller.data()) {
        // The renderer, and with it the render context, goes at the
        // window's next sync; the core follows it.
        QQuickWindow *window = item->window();
        delete item;
        if (window)
            window->update();
    }
    slot->_player.reset();
    QElapsedTimer clock;
    clock.start();
    while (destroyed && !*destroyed && clock.elapsed() < kDestroyWaitMs)
        co_await QCoro::sleepFor(20ms);
}

} // namespace zelvo
