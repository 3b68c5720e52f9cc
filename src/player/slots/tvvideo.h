#pragma once

#include "player/creditstiming.h"
#include "player/picturefit.h"
#include "player/streaminfo.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickItem;
class QTemporaryFile;

namespace zelvo {

class MpvPlayer;
class MpvVideoItem;

// A track as the television track panels list it.
struct TvTrack {
    QString id; // libmpv's track id
    std::optional<QString> language;
    std::optional<QString> title;
    bool operator==(const TvTrack &) const = default;
};

// What the television screens play through: one engine per player screen,
// multiview tile and mini player. `changed` is its change notification;
// after `dispose` nothing notifies any more.
class TvVideo : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    VideoAspect aspect() const { return _aspect; }
    virtual void setAspect(VideoAspect aspect);
    // Pixels between the drawn subtitles and the bottom edge.
    double subtitleInset() const { return _subtitleInset; }
    void setSubtitleInset(double inset);
    bool disposed() const { return _disposed; }

    // Asynchronous operations end once the player has taken the request.
    virtual QCoro::Task<> open(QString url, bool live, std::optional<double> start = std::nullopt) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual QCoro::Task<> seekTo(double seconds) = 0;
    virtual std::optional<double> position() const = 0;
    virtual std::optional<double> duration() const = 0;
    virtual bool completed() const = 0;
    virtual bool playing() const = 0;
    virtual bool buffering() const = 0;
    virtual double volume() const = 0;
    virtual QCoro::Task<> setVolume(double level) = 0;
    virtual QCoro::Task<> setSpeed(double rate) = 0;
    virtual QList<TvTrack> audioTracks() const = 0;
    virtual QList<TvTrack> subtitleTracks() const = 0;
    virtual std::optional<QString> audioTrackId() const = 0;
    virtual std::optional<QString> subtitleTrackId() const = 0;
    virtual QCoro::Task<> selectAudio(QString id) = 0;
    // None switches subtitles off.
    virtual QCoro::Task<> selectSubtitle(std::optional<QString> id) = 0;
    // Subtitle text loaded as an external track and selected.
    virtual QCoro::Task<> addSubtitle(QString text, std::optional<QString> language, std::optional<QString> title) = 0;
    virtual QCoro::Task<> setAudioDelay(double seconds) = 0;
    virtual QCoro::Task<> setSubtitleDelay(double seconds) = 0;
    virtual QCoro::Task<QList<MediaChapter>> chapters() = 0;
    virtual QCoro::Task<StreamInfo> streamInfo() = 0;
    virtual std::optional<QString> error() const = 0;
    // The picture (and the subtitles over it) filling parent; made on the
    // first call, the same item afterwards.
    virtual QQuickItem *view(QQuickItem *parent) = 0;
    virtual void dispose();

signals:
    void changed();

protected:
    void notifyListeners();

private:
    VideoAspect _aspect = VideoAspect::fit;
    double _subtitleInset = 24;
    bool _disposed = false;
};

// The engine on one libmpv player.
class MediaKitVideo : public TvVideo {
    Q_OBJECT
public:
    static constexpr qint64 kCacheBytes = 32 * 1024 * 1024;

    // The subtitle layer over the picture; the interface installs it (the
    // player layer has no views of its own).
    using OverlayFactory = std::function<QQuickItem *(MediaKitVideo *video, QQuickItem *parent)>;
    static inline OverlayFactory overlayFactory;

    // localFile: the engine plays files of the device (USB disks) too.
    // Throws PlayerError when libmpv cannot start.
    explicit MediaKitVideo(bool localFile = false, QObject *parent = nullptr);
    ~MediaKitVideo() override;

    void setAspect(VideoAspect aspect) override;
    QCoro::Task<> open(QString url, bool live, std::optional<double> start = std::nullopt) override;
    void play() override;
    void pause() override;
    void stop() override;
    QCoro::Task<> seekTo(double seconds) override;
    std::optional<double> position() const override;
    std::optional<double> duration() const override;
    bool completed() const override;
    bool playing() const override;
    bool buffering() const override;
    double volume() const override { return _volume; }
    QCoro::Task<> setVolume(double level) override;
    QCoro::Task<> setSpeed(double rate) override;
    QList<TvTrack> audioTracks() const override;
    QList<TvTrack> subtitleTracks() const override;
    std::optional<QString> audioTrackId() const override;
    std::optional<QString> subtitleTrackId() const override;
    QCoro::Task<> selectAudio(QString id) override;
    QCoro::Task<> selectSubtitle(std::optional<QString> id) override;
    QCoro::Task<> addSubtitle(QString text, std::optional<QString> language, std::optional<QString> title) override;
    QCoro::Task<> setAudioDelay(double seconds) override;
    QCoro::Task<> setSubtitleDelay(double seconds) override;
    QCoro::Task<QList<MediaChapter>> chapters() override;
    QCoro::Task<StreamInfo> streamInfo() override;
    std::optional<QString> error() const override { return _error; }
    QQuickItem *view(QQuickItem *parent) override;
    void dispose() override;

    // None once disposed.
    MpvPlayer *player() const;
    // The external subtitle files the engine wrote, until it is disposed.
    QStringList subtitleFiles() const;

private:
    QList<TvTrack> tracksOf(const QString &type) const;
    std::optional<QString> selectedId(const QString &type) const;
    QCoro::Task<> refreshIds();
    QCoro::Task<> setDelay(QString property, double seconds, double limit);
    QCoro::Task<> setAndNotify(QString property, QVariant value);

    std::unique_ptr<MpvPlayer> _player;
    QPointer<MpvVideoItem> _controller;
    QPointer<QQuickItem> _view;
    std::vector<std::unique_ptr<QTemporaryFile>> _subtitleFiles;
    QVariantList _tracks;
    bool _localFile = false;
    double _volume = 1.0;
    std::optional<QString> _error;
    std::optional<QString> _lastAid;
    std::optional<QString> _lastSid;
};

} // namespace zelvo
