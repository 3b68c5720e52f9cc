#include "player/mpv/mpvseek.h"

#include "player/oneshot.h"

#include <cmath>

namespace zelvo {

namespace {

constexpr int kExactSettleMs = 2500;
constexpr int kOtherSettleMs = 1000;
// Closer than this, a fastAhead seek is already there.
constexpr double kAlreadyThere = 0.05;

// Follows the seeks of one player for its lifetime (a child of it). A seek
// settles at the first playback restart after a seek that began once its
// command was answered. These are libmpv's events, which come in order,
// one each per seek. The "seeking" property they drive is not used: libmpv
// merges its changes when a seek is quick, and a waiting coroutine learns
// of the answer only after the events that followed it were handled, so
// the answer is looked at where the events are.
class SeekWatch : public QObject {
public:
    struct Wait {
        OneShot<bool> done;
        std::optional<MpvPlayer::Request> command;
        bool sawSeeking = false;
    };

    explicit SeekWatch(MpvPlayer *player) : QObject(player)
    {
        setObjectName(QStringLiteral("mpv seek watch"));
        connect(player, &MpvPlayer::seekStarted, this, [this] {
            if (!_current || !_current->command)
                return;
            const std::optional<MpvReply> answer = _current->command->answer();
            if (answer && answer->ok())
                _current->sawSeeking = true;
        });
        connect(player, &MpvPlayer::playbackRestarted, this, [this] {
            if (_current && _current->sawSeeking)
                std::exchange(_current, nullptr)->done.finish(true);
        });
    }
    // The player goes: nothing will settle any more.
    ~SeekWatch() override
    {
        if (_current)
            std::exchange(_current, nullptr)->done.finish(false);
    }

    static SeekWatch *of(MpvPlayer *player)
    {
        for (QObject *child : player->children()) {
            if (auto *watch = dynamic_cast<SeekWatch *>(child))
                return watch;
        }
        return new SeekWatch(player);
    }

    // A wait still current is finished first: only the newest seek is watched.
    std::shared_ptr<Wait> arm()
    {
        if (_current)
            std::exchange(_current, nullptr)->done.finish(false);
        _current = std::make_shared<Wait>();
        return _current;
    }

    void disarm(const std::shared_ptr<Wait> &wait)
    {
        wait->done.finish(false);
        if (_current == wait)
            _current.reset();
    }

private:
    std::shared_ptr<Wait> _current;
};

std::optional<double> number(const MpvReply &reply)
{
    if (!reply.ok() || !reply.value.isValid())
        return std::nullopt;
    bool ok = false;
    const double value = reply.value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The wait watches this command from the moment it is sent.
QCoro::Task<bool> sendSeek(QPointer<MpvPlayer> player, std::shared_ptr<SeekWatch::Wait> wait, QString amount,
                           QString flags)
{
    if (!player)
        co_return false;
    const QVariantList arguments = {QStringLiteral("seek"), amount, flags};
    MpvPlayer::Request request = player->command(arguments);
    wait->command = request;
    const MpvReply reply = co_await request;
    co_return reply.ok() && player;
}

} // namespace

QCoro::Task<> mpvSeek(QPointer<MpvPlayer> player, double targetSeconds, SeekMode mode)
{
    co_await mpvSeekWithin(player, targetSeconds, mode, mode == SeekMode::exact ? kExactSettleMs : kOtherSettleMs);
}

QCoro::Task<bool> mpvSeekWithin(QPointer<MpvPlayer> player, double targetSeconds, SeekMode mode, int settleMs)
{
    if (!player)
        co_return false;
    QPointer<SeekWatch> watch = SeekWatch::of(player);
    const std::shared_ptr<SeekWatch::Wait> wait = watch->arm();
    bool sent = false;
    bool exactOnly = mode == SeekMode::exact;
    if (mode == SeekMode::fastAhead) {
        const MpvReply position = co_await player->getProperty(QStringLiteral("time-pos"));
        if (!player || !watch)
            co_return false;
        if (const std::optional<double> now = number(position)) {
            const double delta = targetSeconds - *now;
            if (delta >= kAlreadyThere) {
                const QString amount = QString::number(delta, 'f', 3);
                const QString flags = QStringLiteral("relative+keyframes");
                sent = co_await sendSeek(player, wait, amount, flags);
            } else if (delta > -kAlreadyThere) {
                watch->disarm(wait);
                co_return true;
            } else {
                // A keyframe ahead cannot reach a target behind: seeking
                // nothing would read as done.
                exactOnly = true;
            }
        }
    }
    // Arguments are built in statements of their own throughout: g++ 12
    // mishandles temporaries that live across a co_await.
    if (!sent && !exactOnly) {
        const QString amount = QString::number(targetSeconds, 'f', 3);
        const QString flags = QStringLiteral("absolute+keyframes");
        sent = co_await sendSeek(player, wait, amount, flags);
    }
    if (!sent) {
        const QString amount = QString::number(targetSeconds, 'f', 4);
        const QString flags = QStringLiteral("absolute");
        sent = co_await sendSeek(player, wait, amount, flags);
    }
    if (!watch)
        co_return false;
    if (!sent) {
        watch->disarm(wait);
        co_return false;
    }
    const std::optional<bool> settled = co_await wait->done.wait(settleMs);
    if (!settled && watch)
        watch->disarm(wait);
    co_return settled.value_or(false);
}

} // namespace zelvo
