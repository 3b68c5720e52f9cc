#pragma once

#include "tv/recorder/tvrecording.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class MediaConnection;

// The television recorder: records the live channel a player shows through
// the loopback relay, in parts, to this device, a USB disk or a saved home
// server (whose parts are written here first and uploaded one after the
// other while the recording goes on), and keeps the recordings in
// "recordings/recordings.json". A video is whatever object the television
// player passes; the recorder keys on its identity and never owns it.
class TvRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kFile = "recordings.json";

    // Where files go: a folder, with the disk it lies on and that disk's
    // label; neither for this device's own storage.
    struct Place {
        QString folder;
        std::optional<QString> diskId;
        std::optional<QString> name;
    };

    static TvRecorder &instance();
    static void resetInstanceForTest();

    TvRecorder();
    ~TvRecorder() override;

    // Seams for the tests: the clock (local time), the part timer and the
    // wait before the upload pump runs.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    int partIntervalMs = 1200 * 1000;
    int pumpDelayMs = 1500;

    // Recordings and their files.
    QCoro::Task<> load();
    QList<TvRecording> recordings() const; // newest first
    QCoro::Task<> remove(TvRecording recording);
    QString recordingsFolder() const;
    QStringList workFolders() const;
    Place workPlace() const;
    bool placeGone(const Place &place) const;

    // Recording.
    QList<TvRecordTarget> targets() const;
    QCoro::Task<QList<TvRecordTarget>> loadTargets();
    bool onlyTvToRecord() const;
    QCoro::Task<QString> start(QObject *video, QString channel, std::optional<QString> channelKey,
                               TvRecordTarget target, QString source);
    QCoro::Task<> stop();
    void retry(const TvRecording &recording);
    QCoro::Task<std::optional<QString>> partUrl(TvRecording recording, int index);
    std::optional<QString> diskMissing(const TvRecording &recording) const;
    std::optional<TvRecording> running() const;
    QObject *captureVideo() const { return _captureVideo; }

    // Names.
    static QString stamp(const QDateTime &time);
    static QString partName(const QString &channelName, const QDateTime &start, int number);
    static QString uniquePath(const QString &path);

Q_SIGNALS:
    void changed();
    void events(zelvo::TvRecordEvent kind, const zelvo::TvRecording &recording);

private:
    using RecordingPtr = std::shared_ptr<TvRecording>;

    QString _root() const;
    RecordingPtr _find(const QString &id) const;
    QCoro::Task<> _save();
    void _write() const;
    void _delete(const QStringList &paths);
    void _flushDeferred();
    void _sweep();
    QCoro::Task<> _beginPart(RecordingPtr recording);
    void _schedulePump();
    QCoro::Task<> _pump();
    QCoro::Task<bool> _transfer(RecordingPtr recording, int index);
    std::optional<MediaConnection> _serverOf(const TvRecording &recording) const;
    void _dropRecording(const RecordingPtr &recording);

    // Filled by the rolling buffer, the relay hand-over and the space watch.
    QCoro::Task<> stopBuffer();
    QStringList _bufferSegments() const { return {}; }
    void _rememberRelay(QObject *, const QString &) {}
    void _startSpaceWatch() {}
    void _resetLowLevel() {}
    std::optional<QString> _savingClip;

    QList<RecordingPtr> _recordings; // oldest first
    bool _loaded = false;
    bool _sweepHeld = false; // the file could not be read: its parts are not orphans
    QSet<QString> _deferred;
    QSet<QString> _clipInputs;
    QSet<QString> _clipOutputs;

    RecordingPtr _running;
    QPointer<QObject> _captureVideo;
    std::optional<QString> _source;
    std::optional<QString> _relay;
    std::optional<Place> _place;
    int _partNumber = 0;
    std::unique_ptr<QTimer> _partTimer;
    bool _pumping = false;
    QPointer<QObject> _reopenVideo;
};

} // namespace zelvo
