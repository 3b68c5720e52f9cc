#pragma once

#include "player/slots/tvvideo.h"

#include <QCoroSignal>
#include <QQuickItem>

namespace zelvo::test {

// An engine whose every state the test sets; it opens at once and keeps
// what it was asked.
class ScriptedVideo : public TvVideo {
public:
    // Opens made while set wait until release() has let them go, one each
    // call, in the order they came.
    bool holdOpens = false;
    void release()
    {
        ++_releasedUpTo;
        // The gate's name change is the signal the held opens wait on (this
        // header has no moc of its own).
        _gate.setObjectName(QString::number(_releasedUpTo));
    }

    std::optional<double> pos;
    std::optional<double> dur;
    bool isPlaying = false;
    bool isBuffering = false;
    bool isCompleted = false;
    std::optional<QString> err;
    QStringList opened; // "url@start"
    double vol = 1.0;
    int pauses = 0;

    // Sets the position and tells the page, as the engine does.
    void moveTo(double seconds)
    {
        pos = seconds;
        notifyListeners();
    }

    QCoro::Task<> open(QString url, bool, std::optional<double> start) override
    {
        opened.append(url + QLatin1Char('@') + QString::number(start.value_or(-1)));
        if (holdOpens) {
            const int mine = ++_heldCount;
            while (_releasedUpTo < mine)
                co_await qCoro(&_gate, &QObject::objectNameChanged);
        }
    }
    void play() override { isPlaying = true; }
    void pause() override
    {
        isPlaying = false;
        ++pauses;
    }
    void stop() override { isPlaying = false; }
    QCoro::Task<> seekTo(double seconds) override
    {
        pos = seconds;
        co_return;
    }
    std::optional<double> position() const override { return pos; }
    std::optional<double> duration() const override { return dur; }
    bool completed() const override { return isCompleted; }
    bool playing() const override { return isPlaying; }
    bool buffering() const override { return isBuffering; }
    double volume() const override { return vol; }
    QCoro::Task<> setVolume(double level) override
    {
        vol = level;
        co_return;
    }
    QCoro::Task<> setSpeed(double) override { co_return; }
    QList<TvTrack> audioTracks() const override { return {}; }
    QList<TvTrack> subtitleTracks() const override { return {}; }
    std::optional<QString> audioTrackId() const override { return std::nullopt; }
    std::optional<QString> subtitleTrackId() const override { return std::nullopt; }
    QCoro::Task<> selectAudio(QString) override { co_return; }
    QCoro::Task<> selectSubtitle(std::optional<QString>) override { co_return; }
    QCoro::Task<> addSubtitle(QString, std::optional<QString>, std::optional<QString>) override { co_return; }
    QCoro::Task<> setAudioDelay(double) override { co_return; }
    QCoro::Task<> setSubtitleDelay(double) override { co_return; }
    QCoro::Task<QList<MediaChapter>> chapters() override { co_return QList<MediaChapter>{}; }
    QCoro::Task<StreamInfo> streamInfo() override { co_return StreamInfo{}; }
    std::optional<QString> error() const override { return err; }
    QQuickItem *view(QQuickItem *parent) override
    {
        if (!_view)
            _view = new QQuickItem(parent);
        return _view;
    }

private:
    QQuickItem *_view = nullptr;
    QObject _gate;
    int _heldCount = 0;
    int _releasedUpTo = 0;
};

} // namespace zelvo::test
