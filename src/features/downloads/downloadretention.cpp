// Retention of finished copies and the purge of expired and old failed
// items, with and without a manager.
#include "features/downloads/downloadservice.h"

#include "features/downloads/transfer/httpdownloader.h"

#include <QDateTime>
#include <QFile>

#include <cmath>

namespace zelvo {

namespace {

using Ms = std::chrono::milliseconds;
constexpr qint64 kDayMs = 86'400'000;
constexpr qint64 kFailedKeepMs = kDayMs;

Ms &ttlSlot()
{
    static Ms ttl(7 * kDayMs);
    return ttl;
}

} // namespace

Ms DownloadService::ttl()
{
    return ttlSlot();
}

void DownloadService::setTtl(Ms ttl)
{
    ttlSlot() = ttl;
}

Ms DownloadService::_ttlFrom(const QCborValue &value)
{
    qint64 days = 0;
    if (value.isInteger())
        days = value.toInteger();
    else if (value.isDouble() && std::isfinite(value.toDouble()) && std::abs(value.toDouble()) < 1e12)
        days = qint64(std::trunc(value.toDouble()));
    if (days < 1 || days > 3650)
        days = 7;
    return Ms(days * kDayMs);
}

int DownloadService::retentionDays() const
{
    return int(ttl().count() / kDayMs);
}

void DownloadService::applyRetentionDays(int days)
{
    const int d = std::clamp(days, 1, 3650);
    const QCborValue stored = _store ? _store->data().value(QLatin1String("retentionDays")) : QCborValue();
    if (retentionDays() == d && stored.isInteger() && stored.toInteger() == d)
        return;
    if (_store)
        _store->data().insert(QLatin1String("retentionDays"), d);
    setTtl(Ms(d * kDayMs));
    _save();
    purge();
    Q_EMIT changed();
}

void DownloadService::purge()
{
    const qint64 now = nowMs();
    const QList<OfflineItem> all = _items;
    bool removed = false;
    for (const OfflineItem &item : all) {
        bool goes = item.expired(now);
        if (!goes && item.st == OfflineStatus::failed && now - item.createdMs() > kFailedKeepMs) {
            // A failed upload keeps its file for another try: it stays
            // while the file is there.
            const std::optional<QString> path = pathOf(item);
            goes = !(item.dst && path && QFile::exists(*path));
        }
        if (!goes)
            continue;
        if (const std::optional<QString> path = pathOf(item))
            QFile::remove(*path);
        _items.removeAt(_indexOf(item.id));
        removed = true;
    }
    if (removed)
        _save();
    else
        Q_EMIT changed();
}

QCoro::Task<void> DownloadService::purgeExpiredIn(QString root)
{
    JsonFile file(root + QStringLiteral("/offline.json"));
    QCoro::Task<void> loading = file.load();
    co_await loading;
    setTtl(_ttlFrom(file.data().value(QLatin1String("retentionDays"))));
    const QCborValue items = file.data().value(QLatin1String("items"));
    if (!items.isMap())
        co_return;
    const QCborMap entries = items.toMap();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString folder = dir(root);
    QCborMap kept;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const std::optional<OfflineItem> item = OfflineItem::fromJson(it.value());
        if (!item)
            continue;
        if (!item->expired(now)) {
            kept.insert(it.key(), it.value());
            continue;
        }
        if (item->hasSafePath())
            QFile::remove((item->rt ? *item->rt : folder) + QLatin1Char('/') + item->file);
    }
    if (kept.size() == entries.size())
        co_return;
    QCborMap next = file.data();
    next.insert(QLatin1String("items"), kept);
    file.data() = next;
    QCoro::Task<bool> writing = file.flush();
    co_await writing;
}

} // namespace zelvo
