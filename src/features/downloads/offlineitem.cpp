/*
 * Turns a stored download record into an OfflineItem and back, and derives from it the expiry,
 * remote file name, source id, creation time and path checks. fromJson passes most fields through
 * small readers that tell an absent value from a wrongly typed one, and toJson writes the same
 * keys, so the two must change together. Status names and enum values are tied by position in one
 * table. hasSafePath combines the file-name, extension and folder tests further down.
 */
#include "features/downloads/offlineitem.h"

#include "core/textfold.h"
#include "features/downloads/downloadservice.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace zelvo {

namespace {

// Indexed by the value of OfflineStatus, so the order must match the enum: queued is 0, failed is
// 5. A status added to the enum needs its name here, or offlineStatusName reads past the end.
constexpr std::array<const char *, 6> kStatusNames = {"queued", "running", "paused", "uploading", "done", "failed"};
constexpr qint64 kItemDayMs = 86'400'000;

QCborValue field(const QCborMap &map, const char *key)
{
    return map.value(QLatin1String(key));
}

// A missing key reads as undefined and a stored null as null; both mean no value, since toJson
// writes null for some unset fields and leaves others out.
bool absent(const QCborValue &value)
{
    return value.isUndefined() || value.isNull();
}

// A text or null (or missing); false for any other type.
bool readText(const QCborMap &map, const char *key, std::optional<QString> &out)
{
    const QCborValue value = field(map, key);
    // An absent field leaves out untouched and still counts as success, so the caller's default
    // stands.
    if (absent(value))
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readRequiredText(const QCborMap &map, const char *key, QString &out)
{
    const QCborValue value = field(map, key);
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// A number or null, cut to a whole number.
bool readWhole(const QCborMap &map, const char *key, std::optional<qint64> &out)
{
    const QCborValue value = field(map, key);
    if (absent(value))
        return true;
    if (value.isInteger()) {
        out = value.toInteger();
        return true;
    }
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // Cuts toward zero, 3.9 to 3 and -3.9 to -3. Infinity and NaN have no whole value and become
    // 0.
    out = std::isfinite(d) ? qint64(std::trunc(d)) : 0;
    return true;
}

bool readReal(const QCborMap &map, const char *key, double &out)
{
    const QCborValue value = field(map, key);
    if (absent(value))
        return true;
    if (value.isInteger())
        out = double(value.toInteger());
    else if (value.isDouble())
        out = value.toDouble();
    else
        return false;
    return true;
}

void putOptional(QCborMap &map, const char *key, const std::optional<QString> &value)
{
    if (value)
        map.insert(QLatin1String(key), *value);
}

QCborValue textOrNull(const std::optional<QString> &value)
{
    return value ? QCborValue(*value) : QCborValue(QCborValue::Null);
}

} // namespace

QString offlineStatusName(OfflineStatus status)
{
    return QString::fromLatin1(kStatusNames[size_t(status)]);
}

std::optional<OfflineStatus> offlineStatusFromName(const QString &name)
{
    for (size_t i = 0; i < kStatusNames.size(); ++i) {
        if (name == QLatin1String(kStatusNames[i]))
            return OfflineStatus(i);
    }
    return std::nullopt;
}

// Not the enum order: queued is 0 in the enum but ranks 2 here, behind the two active states. The
// return after the switch covers a value outside the enum.
int offlineStatusRank(OfflineStatus status)
{
    switch (status) {
    case OfflineStatus::running: return 0;
    case OfflineStatus::uploading: return 1;
    case OfflineStatus::queued: return 2;
    case OfflineStatus::paused: return 3;
    case OfflineStatus::done: return 4;
    case OfflineStatus::failed: return 5;
    }
    return 5;
}

std::optional<OfflineItem> OfflineItem::fromJson(const QCborValue &value)
{
    if (!value.isMap())
        return std::nullopt;
    const QCborMap map = value.toMap();
    OfflineItem item;
    if (!readRequiredText(map, "id", item.id) || !readRequiredText(map, "profile", item.profile)
        || !readRequiredText(map, "key", item.key) || !readRequiredText(map, "item", item.item)
        || !readRequiredText(map, "title", item.title) || !readRequiredText(map, "file", item.file))
        return std::nullopt;
    std::optional<QString> ext;
    if (!readText(map, "sub", item.sub) || !readText(map, "img", item.img) || !readText(map, "ext", ext)
        || !readText(map, "dst", item.dst) || !readText(map, "dstF", item.dstF)
        || !readText(map, "dstN", item.dstN) || !readText(map, "src", item.src)
        || !readText(map, "rt", item.rt) || !readText(map, "rtD", item.rtD)
        || !readText(map, "rtN", item.rtN) || !readText(map, "upE", item.upE))
        return std::nullopt;
    item.ext = ext.value_or(QStringLiteral("mp4"));
    std::optional<qint64> ord;
    std::optional<qint64> b;
    if (!readWhole(map, "ord", ord) || !readWhole(map, "b", b) || !readWhole(map, "done", item.done)
        || !readWhole(map, "kd", item.kd))
        return std::nullopt;
    item.ord = ord.value_or(0);
    item.b = b.value_or(0);
    if (!readReal(map, "p", item.p) || !readReal(map, "up", item.up))
        return std::nullopt;
    // Absent means no episode; any other value that is not a map refuses the whole record.
    const QCborValue ep = field(map, "ep");
    if (ep.isMap())
        item.ep = ep.toMap();
    else if (!absent(ep))
        return std::nullopt;
    // Unlike the fields above, a bad status doesn't refuse the record: "xyz" or 7 loads as failed.
    // A bad ad is likewise passed over and stays unset.
    const QCborValue st = field(map, "st");
    item.st = st.isString() ? offlineStatusFromName(st.toString()).value_or(OfflineStatus::failed)
                            : OfflineStatus::failed;
    const QCborValue ad = field(map, "ad");
    if (ad.isBool())
        item.ad = ad.toBool();
    return item;
}

// Unset sub, img, ep and done are written as null, the optional fields after them are left out,
// and so is an up of 0. fromJson reads either form back as the default.
QCborMap OfflineItem::toJson() const
{
    QCborMap map;
    map.insert(QLatin1String("id"), id);
    map.insert(QLatin1String("profile"), profile);
    map.insert(QLatin1String("key"), key);
    map.insert(QLatin1String("item"), item);
    map.insert(QLatin1String("title"), title);
    map.insert(QLatin1String("sub"), textOrNull(sub));
    map.insert(QLatin1String("img"), textOrNull(img));
    map.insert(QLatin1String("file"), file);
    map.insert(QLatin1String("ext"), ext);
    map.insert(QLatin1String("ord"), ord);
    map.insert(QLatin1String("ep"), ep ? QCborValue(*ep) : QCborValue(QCborValue::Null));
    map.insert(QLatin1String("st"), offlineStatusName(st));
    map.insert(QLatin1String("p"), QCborValue(double(p)));
    map.insert(QLatin1String("b"), b);
    map.insert(QLatin1String("done"), done ? QCborValue(*done) : QCborValue(QCborValue::Null));
    putOptional(map, "dst", dst);
    putOptional(map, "dstF", dstF);
    putOptional(map, "dstN", dstN);
    putOptional(map, "src", src);
    if (up > 0)
        map.insert(QLatin1String("up"), QCborValue(double(up)));
    putOptional(map, "upE", upE);
    if (kd)
        map.insert(QLatin1String("kd"), *kd);
    putOptional(map, "rt", rt);
    putOptional(map, "rtD", rtD);
    putOptional(map, "rtN", rtN);
    if (ad)
        map.insert(QLatin1String("ad"), *ad);
    return map;
}

// Counts from done, so an unfinished item has no expiry, nor has one with dst set. The copy is
// kept for kd days, or 7 without kd, but at least for the service's ttl: kd 3 with a ttl of 10
// days expires 10 days after done.
std::optional<qint64> OfflineItem::expiresAt() const
{
    if (!done || dst)
        return std::nullopt;
    const qint64 keepMs = kd ? *kd * kItemDayMs : 7 * kItemDayMs;
    const qint64 ttlMs = qint64(DownloadService::ttl().count());
    return *done + std::max(keepMs, ttlMs);
}

// The instant of expiry still counts as valid; only a later nowMs expires the item.
bool OfflineItem::expired(qint64 nowMs) const
{
    const std::optional<qint64> at = expiresAt();
    return at && nowMs > *at;
}

// "Pilot" with season 2, number 5 and ext mkv gives "Pilot S2E5.mkv" if cleaning changes nothing.
// The name is cleaned before the extension is added, and an extension that isn't plain gives way
// to mp4. A missing season or number counts as 0.
QString OfflineItem::remoteFileName() const
{
    QString name = title;
    if (ep) {
        name += QStringLiteral(" S") + QString::number(ep->value(QLatin1String("season")).toInteger())
            + QLatin1Char('E') + QString::number(ep->value(QLatin1String("number")).toInteger());
    }
    return _sanitizeSegment(name) + QLatin1Char('.') + (isPlainExtension(ext) ? ext : QStringLiteral("mp4"));
}

// An episode's id may be stored as text or as a number, and any other kind gives an empty text.
// Without an episode the id is what follows the first colon of item: "a:42" gives "42", and a key
// without a colon is returned whole.
QString OfflineItem::sourceId() const
{
    if (ep) {
        const QCborValue id = ep->value(QLatin1String("id"));
        if (id.isString())
            return id.toString();
        if (id.isInteger())
            return QString::number(id.toInteger());
        // 17 significant digits identify a double exactly, and this format writes 42.0 as "42".
        if (id.isDouble())
            return QString::number(id.toDouble(), 'g', 17);
        return QString();
    }
    const qsizetype colon = item.indexOf(QLatin1Char(':'));
    return colon < 0 ? item : item.mid(colon + 1);
}

// Skips the three-character prefix and cuts microseconds to milliseconds: "off1500999" gives 1500.
qint64 OfflineItem::createdMs() const
{
    bool ok = false;
    const qint64 us = id.mid(3).toLongLong(&ok);
    return ok ? us / 1000 : 0;
}

// Comparing file with id and ext refuses a name that is plain but belongs to another id. rt is
// checked only when set.
bool OfflineItem::hasSafePath() const
{
    if (!isPlainFileName(file) || !isPlainExtension(ext) || file != id + QLatin1Char('.') + ext)
        return false;
    return !rt || isDownloadRoot(*rt);
}

bool isPlainExtension(const QString &ext)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    return plain.match(ext).hasMatch();
}

bool isPlainFileName(const QString &file)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+\\.[A-Za-z0-9]{1,8}$"));
    return plain.match(file).hasMatch();
}

QString removableDownloadFolderName()
{
    return QStringLiteral("Zelvo Player İndirilenler");
}

bool isDownloadRoot(const QString &folder)
{
    if (!folder.startsWith(QLatin1Char('/')) || folder.contains(QChar(0)))
        return false;
    // Skipping empty parts lets doubled and trailing slashes pass, while "." or ".." anywhere
    // refuses the folder. "/" alone leaves no segments, which the last line tests before it calls
    // last().
    const QStringList segments = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return !segments.isEmpty() && segments.last() == removableDownloadFolderName();
}

QString _sanitizeSegment(const QString &text)
{
    const QString safe = fileSafeName(text);
    return safe.isEmpty() ? QStringLiteral("video") : safe;
}

} // namespace zelvo
