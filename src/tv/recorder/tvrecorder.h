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
#include <vector>

namespace zelvo {

class Completer;
class MediaConnection;

// What a press of the record key did while the rolling buffer runs.
enum class TvClipResult { saving, busy, empty, noSpace };
// Why the space watch speaks to the player.
enum class TvSpaceNote { bufferShort, bufferStopped, recordStopped, shiftEnded, recordLow, shiftLimited, replayEnded };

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

    // A press of the record key: the clip's length for saving and noSpace.
    struct Clip {
        TvClipResult result;
        int seconds = 0;
    };

    // One pending word of the space watch for the player.
    struct SpaceNote {
        TvSpaceNote kind;
        bool local = false;
        std::optional<QString> place; // disk label; none for this device's storage
        bool removed = false;         // the disk was unplugged
        int seconds = 0;
        QString target;
    };

    // The free space (none: unknown) and the place name of a target.
    struct Room {
        std::optional<qint64> free;
        std::optional<QString> place;
    };

    // What the buffer's segment files hold: all of them, and the ended ones.
    struct BufferUse {
        qint64 total = 0;
        qint64 endedBytes = 0;
        qint64 endedMs = 0;
    };

    static constexpr qint64 kFloor = 50LL << 20;
    static constexpr qint64 kReserve = 100LL << 20;
    static constexpr qint64 kMargin = 48LL << 20;
    static constexpr qint64 kEarlyPartMin = 8LL << 20;
    static constexpr qint64 kPartCap = 3758096384LL; // 3.5 GiB
    static constexpr qint64 kRingCap = 3LL << 30;
    static constexpr int kBufferStep = 10;
    static constexpr int kLowLine1 = 900;
    static constexpr int kLowLine2 = 180;
    static constexpr int kShortRing = 1800;

    static TvRecorder &instance();
    static void resetInstanceForTest();

    TvRecorder();
    ~TvRecorder() override;

    // Seams for the tests: the clock (local time), the part timer and the
    // wait before the upload pump runs.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    int partIntervalMs = 1200 * 1000;
    int pumpDelayMs = 1500;
    // The space watch's period and waits, the free bytes of a folder (none:
    // unknown) and the relay's count of bytes in the current part.
    int watchIntervalMs = 3000;
    qint64 estimateDelayMs = 20000;
    qint64 ringJudgeDelayMs = 15000;
    std::function<std::optional<qint64>(const QString &folder)> freeBytes;
    std::function<qint64(const QString &relay)> writtenOf;
    // The buffer's segment length; 0 takes it from the seconds kept.
    int segmentMsOverride = 0;
    // Called with a clip's segment files just before they are joined.
    std::function<void(const QStringList &inputs)> onClipInputs;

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

    // Rolling buffer and clips.
    static int bufferSegment(int seconds);
    QCoro::Task<QString> startBuffer(QObject *video, QString channel, std::optional<QString> channelKey, int seconds,
                                     TvRecordTarget target, QString source);
    QCoro::Task<> stopBuffer();
    bool isBuffering(QObject *video) const { return bufferSeconds(video).has_value(); }
    std::optional<int> bufferSeconds(QObject *video) const;
    void bufferChannel(const QString &channel, std::optional<QString> channelKey);
    QCoro::Task<Clip> saveClip();
    std::optional<TvRecording> savingClip() const;
    std::optional<QString> noSpacePlace() const { return _noSpacePlace; }
    BufferUse bufferUse() const;

    // Relay hand-over, rewind and time shift.
    static bool canRelay(const QString &url);
    QCoro::Task<QString> liveUrl(QObject *video, QString url, bool relayWanted);
    QCoro::Task<QString> wrap(QString url);
    bool isCapturing(QObject *video) const;
    QCoro::Task<> stopIf(QObject *video);
    void endReplay(QObject *video);
    bool takeReopen(QObject *video);
    bool isReplaying(QObject *video) const;
    bool replayPause(QObject *video);
    void replayPlaying(QObject *video, bool playing);
    std::optional<qint64> replayBehind(QObject *video) const; // ms
    std::optional<qint64> rewindWindow(QObject *video) const; // ms
    QCoro::Task<std::optional<QString>> seekBehind(QObject *video, qint64 backMs);
    QCoro::Task<bool> startShift(QObject *video);
    QCoro::Task<> stopShift();
    bool isShifting(QObject *video) const;
    void shiftPaused(QObject *video, bool paused);
    std::optional<qint64> shiftBehind(QObject *video) const; // ms
    bool shiftDropped(QObject *video);
    std::optional<QString> relayOf(QObject *video) const;

    // The space watch.
    QCoro::Task<> checkSpace();
    std::optional<SpaceNote> takeSpaceNote(QObject *video);
    std::optional<Room> lowSpace(std::optional<TvRecordTarget> target = std::nullopt) const;
    Room roomFor(std::optional<TvRecordTarget> target) const;

Q_SIGNALS:
    void changed();
    void events(zelvo::TvRecordEvent kind, const zelvo::TvRecording &recording);

private:
    using RecordingPtr = std::shared_ptr<TvRecording>;

    QString _root() const;
    RecordingPtr _find(const QString &id) const;
    QCoro::Task<> _save();
    void _delete(const QStringList &paths);
    void _flushDeferred();
    void _sweep();
    QCoro::Task<> _beginPart(RecordingPtr recording);
    void _schedulePump();
    QCoro::Task<> _pump();
    QCoro::Task<bool> _transfer(RecordingPtr recording, int index);
    std::optional<MediaConnection> _serverOf(const TvRecording &recording) const;
    void _dropRecording(const RecordingPtr &recording);

    struct Seg {
        QString path;
        qint64 started = 0;          // epoch ms
        std::optional<qint64> ended; // none for the one being written
    };
    struct Buffer {
        int wanted = 0;
        int seconds = 0;
        TvRecordTarget target;
        QString base;
        std::optional<QString> diskId;
        std::optional<QString> place;
        QString channel;
        std::optional<QString> channelKey;
        bool adult = false;
        QList<Seg> segments;
        int nextNumber = 0;
        std::unique_ptr<QTimer> timer;
        bool channelChanged = false;
        std::optional<int> notedSeconds;
        QString dir() const { return base + QStringLiteral("/buffer"); }
    };
    struct ClipSeg {
        QString path;
        qint64 started = 0;
        qint64 ended = 0;
    };
    using BufferPtr = std::shared_ptr<Buffer>;

    qint64 _nowMs() const { return now().toMSecsSinceEpoch(); }
    std::optional<qint64> _free(const QString &folder) const;

    // Buffer and clips.
    QStringList _bufferSegments() const;
    QCoro::Task<> _segmentSwitch();
    QCoro::Task<> _switchOnce(BufferPtr buffer);
    void _prune(Buffer &buffer, qint64 nowMs);
    QCoro::Task<Clip> _clipStart(BufferPtr buffer, qint64 t);
    QCoro::Task<> _assemble(RecordingPtr clip, QList<ClipSeg> segments, qint64 windowStart, QString path);

    // Relay hand-over.
    void _rememberRelay(QObject *video, const QString &relay);
    void _forgetRelay(QObject *video);
    bool _captured(QObject *video) const;
    void _endReplayOfStopping(QObject *video);
    void _startReplay(qint64 behindMs);
    qint64 _replayBehindRaw() const;

    // Space watch.
    void _startSpaceWatch();
    void _resetLowLevel() { _lowLevel = 0; }
    void _noteSpace(SpaceNote note, QObject *video);
    QString _placeFolder(const std::optional<TvRecordTarget> &target, std::optional<QString> *place) const;
    QCoro::Task<> _checkShift();
    QCoro::Task<> _checkReplay();
    QCoro::Task<> _checkRecording();
    QCoro::Task<> _checkBuffer();
    QCoro::Task<> _runChecks();

    RecordingPtr _savingClip;
    BufferPtr _buffer;
    std::shared_ptr<Completer> _segChain;
    bool _clipBusy = false;
    std::optional<qint64> _lastClipAt;
    std::optional<QString> _noSpacePlace;

    std::vector<std::pair<QPointer<QObject>, QString>> _relayOf;
    qint64 _replayStartBehind = 0;
    qint64 _replayPausedTotal = 0;
    std::optional<qint64> _replayPausedSince;
    QPointer<QObject> _shiftVideo;
    std::optional<QString> _shiftRelay;
    std::optional<Place> _shiftPlace;
    std::optional<qint64> _shiftStartedAt;
    qint64 _shiftLimit = 0;
    bool _shiftNoted = false;
    qint64 _shiftPausedTotal = 0;
    std::optional<qint64> _shiftPausedSince;

    std::optional<SpaceNote> _note;
    QPointer<QObject> _noteVideo;
    std::unique_ptr<QTimer> _watchTimer;
    bool _checking = false;
    bool _diskListening = false;
    int _lowLevel = 0;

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
