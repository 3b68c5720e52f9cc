#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

namespace zelvo {

// One file of a recording or clip.
struct TvRecordingPart {
    QString name;                 // its name at the target (on a server: the uploaded name)
    std::optional<QString> local; // its path here; none once uploaded
    bool up = false;              // complete at its target
};

enum class TvRecordingState { recording, uploading, done, failed };
enum class TvRecordEvent { saved, failed, clipFailed };

// One recording or clip.
struct TvRecording {
    static constexpr const char *kFolder = "Zelvo Player Kayıtlar";

    QString id; // start ms as text; a clip: "clip-" + save ms
    QString channel;
    std::optional<QString> channelKey;
    bool adult = false;
    qint64 started = 0;           // epoch ms
    std::optional<qint64> ended;  // epoch ms; none while recording
    QString target;               // "tv", a "usb:" disk id, or a saved server's id
    QString targetName;
    bool outside = false;
    QString folder; // "Zelvo Player Kayıtlar/<file-safe channel>"
    QList<TvRecordingPart> parts;
    bool failed = false;
    std::optional<int> clipSeconds;

    TvRecordingState state() const;
    bool local() const { return target == u"tv" || onDisk(); }
    bool onDisk() const { return target.startsWith(QLatin1String("usb:")); }
    qint64 lengthMs(qint64 nowMs) const { return ended.value_or(nowMs) - started; }
    bool allUp() const;
    // The file-safe channel name: the folder's last segment.
    QString folderName() const { return folder.section(u'/', -1); }
    bool hidden() const;
    bool asksPin() const;
};

// Where a recording goes.
struct TvRecordTarget {
    QString id; // "tv", a disk id, a server id
    QString name;
    bool outside = false;
    std::optional<QString> folder; // this device's support folder or a disk's dir; none for a server

    bool isTv() const { return id == u"tv"; }
    std::optional<QString> diskName() const
    {
        return folder && !isTv() ? std::optional<QString>(name) : std::nullopt;
    }
};

// "recordings.json": a JSON array, oldest first, keys in their fixed order.
QByteArray encodeRecordings(const QList<TvRecording> &recordings);
// The entries that carry every required key with the right type; an entry
// that does not is dropped, the others are kept. `ok` is false when the
// text is not a JSON array at all.
QList<TvRecording> decodeRecordings(const QByteArray &json, bool *ok);

// A channel name fit for a file and folder name; "Kanal" when nothing is
// left of it, or when only dots are (they would lead out of the folder).
QString recordingChannelName(const QString &channel);

} // namespace zelvo

Q_DECLARE_METATYPE(zelvo::TvRecording)
Q_DECLARE_METATYPE(zelvo::TvRecordEvent)
