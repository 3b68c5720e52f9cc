#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

namespace zelvo {

class DualPlayer;

// What the picture-in-picture hand-off needs of its screen's two-slot
// player to take a stream back from the native player.
class AvPipPlayer {
public:
    virtual ~AvPipPlayer() = default;

    // Loads url into the active slot's player; false without one.
    virtual QCoro::Task<bool> reopenInPlace(QString url, std::optional<double> start) = 0;
    // Opens url in a fresh slot. Throws PlayerError.
    virtual QCoro::Task<> open(QString url, std::optional<double> start) = 0;
    virtual bool hasActiveSlot() const = 0;
    virtual QCoro::Task<bool> waitPlaying(std::chrono::milliseconds limit) = 0;
    virtual void clearFreezeFrame() = 0;
    virtual void pause() = 0;
};

// The hand-off's view of a DualPlayer; a player that went away answers as
// one without slots.
class DualPlayerPip : public AvPipPlayer {
public:
    explicit DualPlayerPip(DualPlayer *player);

    QCoro::Task<bool> reopenInPlace(QString url, std::optional<double> start) override;
    QCoro::Task<> open(QString url, std::optional<double> start) override;
    bool hasActiveSlot() const override;
    QCoro::Task<bool> waitPlaying(std::chrono::milliseconds limit) override;
    void clearFreezeFrame() override;
    void pause() override;

private:
    QPointer<DualPlayer> _player;
};

} // namespace zelvo
