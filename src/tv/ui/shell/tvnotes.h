#pragma once

#include "l10n/applocalizations.h"
#include "tv/recorder/tvrecording.h"
#include "tv/storage/tvvolume.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

// The one listener of the run that turns disk and recorder events into
// message bars (TvMessenger): a disk plugged in or removed for 6 s, a
// recording saved or not for 5 s, in the language of the views. An event
// that comes while no bar is attached (before the first frame) is dropped,
// not shown later; a recording the adult lock hides gives no bar at all.
class TvNotes : public QObject {
    Q_OBJECT
public:
    static constexpr int kDiskMs = 6000;
    static constexpr int kRecordingMs = 5000;

    // Subscribes to TvStorage::changes and TvRecorder::events, each only
    // when it is not subscribed yet.
    static void install();
    static void resetForTest();

    // The free bytes of a disk's folder; none when unknown.
    static inline std::function<std::optional<qint64>(const QString &folder)> freeBytes;

    // free: the disk's free space as shown ("1.5 GB", "?").
    static QString diskText(const AppLocalizations &l, bool added, const TvVolume &volume, const QString &free);
    static QString recordingText(const AppLocalizations &l, TvRecordEvent event, const TvRecording &recording);
    // The free space of a disk as the notes show it: "?" when unknown.
    static QString freeText(const TvVolume &volume);

private:
    TvNotes() = default;
    static TvNotes &instance();

    void _onDisk(bool added, const TvVolume &volume);
    void _onRecording(TvRecordEvent event, const TvRecording &recording);

    QMetaObject::Connection _storage;
    QMetaObject::Connection _recorder;
};

} // namespace zelvo
