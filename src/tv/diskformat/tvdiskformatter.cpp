#include "tv/diskformat/tvdiskformatter.h"

#include "core/log.h"
#include "data/settings/settingsstore.h"
#include "features/downloads/offlineitem.h"
#include "state/appstate.h"
#include "tv/downloads/tvdownloadsadapter.h"
#include "tv/recorder/tvrecorder.h"
#include "tv/storage/tvstorage.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <memory>

namespace zelvo {

namespace {

std::unique_ptr<TvDiskFormatter> &slot()
{
    static std::unique_ptr<TvDiskFormatter> formatter;
    return formatter;
}

SettingsStore *settings()
{
    AppState &state = AppState::instance();
    return state.hasSettings() ? &state.settings() : nullptr;
}

std::optional<QCborMap> record()
{
    SettingsStore *store = settings();
    return store ? store->tvDiskFormatting() : std::nullopt;
}

void store(const std::optional<QCborMap> &value)
{
    if (SettingsStore *s = settings())
        s->setTvDiskFormatting(value);
}

// A disk holding our folders was in use already: a freshly formatted one
// holds neither.
bool holdsOurFolders(const TvVolume &volume)
{
    for (const QString &name : {removableDownloadFolderName(), QStringLiteral("Zelvo Player Kayıtlar")}) {
        if (QFileInfo(volume.dir + QLatin1Char('/') + name).exists())
            return true;
    }
    return false;
}

TvFormatOutcome outcomeOf(const TvVolume &volume)
{
    switch (volume.format()) {
    case TvDiskFormat::exfat:
        return TvFormatOutcome::exfat;
    case TvDiskFormat::fat32:
        return TvFormatOutcome::fat32;
    default:
        return TvFormatOutcome::other;
    }
}

QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

TvDiskFormatter &TvDiskFormatter::instance()
{
    auto &formatter = slot();
    if (!formatter)
        formatter = std::make_unique<TvDiskFormatter>();
    return *formatter;
}

void TvDiskFormatter::resetInstanceForTest()
{
    slot().reset();
}

TvDiskFormatter::TvDiskFormatter()
    : nowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

bool TvDiskFormatter::sizesMatch(std::optional<qint64> recorded, std::optional<qint64> found)
{
    if (!recorded || !found)
        return true;
    return std::abs(*recorded - *found) <= std::max(*recorded, *found) / 20;
}

bool TvDiskFormatter::pending() const
{
    return record().has_value();
}

QCoro::Task<bool> TvDiskFormatter::start(QString id, QString label, std::optional<qint64> total)
{
    TvStorage &storage = TvStorage::instance();
    QCborArray ids;
    for (const TvVolume &volume : storage.volumes())
        ids.append(volume.id);
    for (const TvUnreadableDisk &disk : storage.unreadable())
        ids.append(disk.id);
    QCborMap entry;
    entry.insert(QLatin1String("id"), id);
    entry.insert(QLatin1String("label"), label);
    entry.insert(QLatin1String("total"), total ? QCborValue(*total) : QCborValue(QCborValue::Null));
    entry.insert(QLatin1String("at"), nowMs());
    entry.insert(QLatin1String("ids"), ids);
    store(entry);
    QCoro::Task<bool> opening = storage.openStorageSettings();
    const bool opened = co_await opening;
    if (!opened)
        store(std::nullopt);
    co_return opened;
}

QCoro::Task<std::optional<TvFormatResult>> TvDiskFormatter::check()
{
    std::optional<QCborMap> entry = record();
    if (!entry)
        co_return std::nullopt;
    const QCborValue at = entry->value(QLatin1String("at"));
    if (!at.isInteger() || nowMs() - at.toInteger() > kLimitMs) {
        store(std::nullopt);
        co_return std::nullopt;
    }
    const QString oldId = entry->value(QLatin1String("id")).toString();
    const QString label = entry->value(QLatin1String("label")).toString();
    const QCborValue totalValue = entry->value(QLatin1String("total"));
    const std::optional<qint64> total =
        totalValue.isInteger() ? std::optional<qint64>(totalValue.toInteger()) : std::nullopt;
    QSet<QString> known;
    const QCborValue idsValue = entry->value(QLatin1String("ids"));
    if (idsValue.isArray()) {
        for (const QCborValue &id : idsValue.toArray())
            known.insert(id.isString() ? id.toString() : id.toVariant().toString());
    }

    TvStorage &storage = TvStorage::instance();
    if (storage.byId(oldId))
        co_return std::nullopt; // not reformatted yet
    const QList<TvUnreadableDisk> unreadable = storage.unreadable();
    if (std::any_of(unreadable.cbegin(), unreadable.cend(), [&](const TvUnreadableDisk &d) { return d.id == oldId; }))
        co_return std::nullopt;

    const QList<TvVolume> volumes = storage.volumes();
    for (const TvVolume &volume : volumes) {
        if (known.contains(volume.id) || !sizesMatch(total, volume.total) || holdsOurFolders(volume))
            continue;
        store(std::nullopt);
        QCoro::Task<int> moving = _moveOver(oldId, volume.id);
        const int removed = co_await moving;
        co_return TvFormatResult{outcomeOf(volume), volume.label, volume, removed};
    }

    if (!entry->value(QLatin1String("half")).isTrue()) {
        QCoro::Task<bool> asking = storage.adoptedDisk();
        const bool adopted = co_await asking;
        if (adopted) {
            entry = record();
            if (entry) {
                entry->insert(QLatin1String("half"), true);
                store(entry);
            }
            co_return TvFormatResult{TvFormatOutcome::half, label, std::nullopt, 0};
        }
    }
    co_return std::nullopt;
}

QCoro::Task<int> TvDiskFormatter::_moveOver(QString oldId, QString newId)
{
    if (SettingsStore *s = settings()) {
        if (s->tvDownloadTarget() == oldId)
            s->setTvDownloadTarget(newId);
        if (s->tvRecordTarget() == oldId)
            s->setTvRecordTarget(newId);
    }
    int removed = 0;
    TvRecorder &recorder = TvRecorder::instance();
    const QList<TvRecording> recordings = recorder.recordings();
    try {
        for (const TvRecording &recording : recordings) {
            if (!recording.target.startsWith(QLatin1String("usb:")) || recording.target != oldId)
                continue;
            QCoro::Task<> removing = recorder.remove(recording);
            co_await removing;
            ++removed;
        }
    } catch (...) {
        zlog("disk", QStringLiteral("recordings of %1: %2").arg(oldId, errorText(std::current_exception())),
             LogLevel::warning);
    }
    if (TvDownloadsAdapter *downloads = TvDownloadsAdapter::active()) {
        const QList<TvDownload> rows = downloads->items();
        for (const TvDownload &row : rows) {
            if (row.diskId != oldId)
                continue;
            try {
                QCoro::Task<void> removing = downloads->downloads().remove(row.id);
                co_await removing;
                ++removed;
            } catch (...) {
                zlog("disk", QStringLiteral("download %1: %2").arg(row.id, errorText(std::current_exception())),
                     LogLevel::warning);
            }
        }
    }
    co_return removed;
}

} // namespace zelvo
