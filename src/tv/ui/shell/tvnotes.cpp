#include "tv/ui/shell/tvnotes.h"

#include "core/freespace.h"
#include "core/textfold.h"
#include "features/adult/adultlock.h"
#include "l10n/applocalizationsdelegate.h"
#include "tv/diskformat/tvdiskformatname.h"
#include "tv/recorder/tvrecorder.h"
#include "tv/recorder/tvtargetlabel.h"
#include "tv/storage/tvstorage.h"
#include "tv/ui/kit/dialogs/tvmessenger.h"

namespace zelvo {

TvNotes &TvNotes::instance()
{
    static TvNotes *notes = new TvNotes;
    return *notes;
}

void TvNotes::install()
{
    TvNotes &notes = instance();
    if (!notes._storage)
        notes._storage = connect(&TvStorage::instance(), &TvStorage::changes, &notes, &TvNotes::_onDisk);
    if (!notes._recorder)
        notes._recorder = connect(&TvRecorder::instance(), &TvRecorder::events, &notes, &TvNotes::_onRecording);
}

void TvNotes::resetForTest()
{
    TvNotes &notes = instance();
    disconnect(notes._storage);
    disconnect(notes._recorder);
    notes._storage = {};
    notes._recorder = {};
    freeBytes = {};
}

QString TvNotes::freeText(const TvVolume &volume)
{
    const std::optional<qint64> free = freeBytes ? freeBytes(volume.dir) : freeBytesOf(volume.dir);
    const QString shown = free ? formatBytes(*free) : QString();
    return shown.isEmpty() ? QStringLiteral("?") : shown;
}

QString TvNotes::diskText(const AppLocalizations &l, bool added, const TvVolume &volume, const QString &free)
{
    const QString &label = volume.label;
    if (!added)
        return l.pick(QStringLiteral("%1 unplugged."), QStringLiteral("%1 çıkarıldı.")).arg(label);
    if (volume.readOnly)
        return l.pick(QStringLiteral("%1 plugged in but can't be written to (read-only). Its videos can be watched; "
                                     "use an exFAT disk to record."),
                      QStringLiteral("%1 takıldı ama yazılamıyor (salt okunur). Videoları izlenebilir; kayıt için "
                                     "exFAT biçimli bir disk kullanın."))
            .arg(label);
    if (const std::optional<QString> format = tvDiskFormatName(volume))
        return l.pick(QStringLiteral("%1 plugged in (%2 free, %3): recordings and downloads can go there."),
                      QStringLiteral("%1 takıldı (%2 boş, %3): kayıt ve indirmeler buraya yapılabilir."))
            .arg(label, free, *format);
    return l.pick(QStringLiteral("%1 plugged in (%2 free): recordings and downloads can go there."),
                  QStringLiteral("%1 takıldı (%2 boş): kayıt ve indirmeler buraya yapılabilir."))
        .arg(label, free);
}

QString TvNotes::recordingText(const AppLocalizations &l, TvRecordEvent event, const TvRecording &recording)
{
    const QString &channel = recording.channel;
    const QString seconds = QString::number(recording.clipSeconds.value_or(0));
    const QString target = tvTargetLabel(l, recording.target, recording.targetName);
    switch (event) {
    case TvRecordEvent::saved:
        if (!recording.clipSeconds)
            return l.pick(QStringLiteral("Recording of %1 saved to %2"), QStringLiteral("%1 kaydı %2 içine kaydedildi"))
                .arg(channel, target);
        return l.pick(QStringLiteral("%1: the last %2 s saved to %3"), QStringLiteral("%1: son %2 sn %3 içine kaydedildi"))
            .arg(channel, seconds, target);
    case TvRecordEvent::failed:
        return l.pick(QStringLiteral("The recording of %1 couldn't reach %2. It stays on this TV and is sent again next "
                                     "time."),
                      QStringLiteral("%1 kaydı %2 hedefine gönderilemedi. Bu TV'de duruyor, bir sonraki açılışta "
                                     "yeniden gönderilecek."))
            .arg(channel, recording.targetName);
    case TvRecordEvent::clipFailed:
        return l.pick(QStringLiteral("The last %1 s of %2 couldn't be saved."),
                      QStringLiteral("%2 kanalının son %1 sn'si kaydedilemedi."))
            .arg(seconds, channel);
    }
    return {};
}

void TvNotes::_onDisk(bool added, const TvVolume &volume)
{
    TvMessenger &bar = TvMessenger::instance();
    // Dropped, not kept, while no bar is attached.
    if (!bar.attached())
        return;
    const QString free = added && !volume.readOnly ? freeText(volume) : QString();
    bar.show(diskText(*AppLocalizationsDelegate::active(), added, volume, free), kDiskMs);
}

void TvNotes::_onRecording(TvRecordEvent event, const TvRecording &recording)
{
    // A hidden adult recording leaves the current bar as it is.
    if (!AdultLock::instance().listsRecording(recording.channel, recording.adult, recording.channelKey))
        return;
    TvMessenger::instance().show(recordingText(*AppLocalizationsDelegate::active(), event, recording), kRecordingMs);
}

} // namespace zelvo
