#include "tv/storage/tvstorage.h"

#include "state/nativechannel.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSet>

#include <qcorotimer.h>

#include <chrono>

namespace zelvo {

namespace {

std::unique_ptr<TvStorage> &slot()
{
    static std::unique_ptr<TvStorage> storage;
    return storage;
}

bool isType(const QVariant &value, QMetaType::Type type)
{
    return value.metaType().id() == type;
}

std::optional<QString> textOf(const QVariantMap &entry, const QString &key)
{
    const QVariant value = entry.value(key);
    return isType(value, QMetaType::QString) ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

bool isTrue(const QVariant &value)
{
    return isType(value, QMetaType::Bool) && value.toBool();
}

std::optional<qint64> integerOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::ULongLong:
        return value.toULongLong() > quint64(std::numeric_limits<qint64>::max())
            ? std::optional<qint64>(std::numeric_limits<qint64>::max())
            : std::optional<qint64>(qint64(value.toULongLong()));
    default:
        return std::nullopt;
    }
}

QString labelOf(const QVariantMap &entry)
{
    const QString label = textOf(entry, QStringLiteral("label")).value_or(QString()).trimmed();
    return label.isEmpty() ? QStringLiteral("USB") : label;
}

bool candidate(const QVariantMap &entry)
{
    return isTrue(entry.value(QStringLiteral("removable"))) && !isTrue(entry.value(QStringLiteral("primary")));
}

} // namespace

TvStorage &TvStorage::instance()
{
    if (!slot())
        slot() = std::make_unique<TvStorage>();
    return *slot();
}

void TvStorage::resetInstanceForTest()
{
    slot().reset();
}

TvStorage::TvStorage() = default;

TvStorage::~TvStorage()
{
    if (_started)
        NativeChannel::setHandler(QString::fromLatin1(kChannel), {});
}

NativeChannel &TvStorage::_channel() const
{
    return NativeChannel::named(QString::fromLatin1(kChannel));
}

QCoro::Task<QVariant> TvStorage::_call(QString method, QVariant argument, bool *failed)
{
    try {
        QCoro::Task<QVariant> call = _channel().invoke(std::move(method), std::move(argument));
        QVariant answer = co_await call;
        co_return answer;
    } catch (...) {
        if (failed)
            *failed = true;
        co_return QVariant();
    }
}

QCoro::Task<> TvStorage::init()
{
    if (_started)
        co_return;
    _started = true;
    QPointer<TvStorage> self(this);
    NativeChannel::setHandler(QString::fromLatin1(kChannel), [self](QString method, QVariant) -> QCoro::Task<QVariant> {
        if (self && method == u"volumesChanged") {
            QCoro::Task<> refreshing = self->refresh();
            co_await refreshing;
        }
        co_return QVariant();
    });
    if (!_caps) {
        bool failed = false;
        QCoro::Task<QVariant> asking = _call(QStringLiteral("formatCaps"), {}, &failed);
        const QVariant answer = co_await asking;
        if (!self)
            co_return;
        if (!failed) {
            TvFormatCaps caps;
            const QVariantMap map = answer.toMap();
            const auto flag = [&map](const char *key) -> std::optional<bool> {
                const QVariant value = map.value(QLatin1String(key));
                return isType(value, QMetaType::Bool) ? std::optional<bool>(value.toBool()) : std::nullopt;
            };
            if (isType(answer, QMetaType::QVariantMap)) {
                caps.exfatFormat = flag("exfatFormat");
                caps.exfatMount = flag("exfatMount");
                caps.adoptable = flag("adoptable");
            }
            _caps = caps;
        }
    }
    QCoro::Task<> refreshing = refresh();
    co_await refreshing;
}

std::optional<TvUnreadableDisk> TvStorage::parseUnreadable(const QVariantMap &entry)
{
    const std::optional<QString> state = textOf(entry, QStringLiteral("state"));
    if (!state || (*state != u"unmountable" && *state != u"nofs") || !candidate(entry))
        return std::nullopt;
    const QString label = labelOf(entry);
    const std::optional<QString> uuid = nonEmpty(textOf(entry, QStringLiteral("uuid")));
    return TvUnreadableDisk {QStringLiteral("usb:") + uuid.value_or(label), label};
}

bool TvStorage::_writeOnce(const QString &dir)
{
    if (!QDir().mkpath(dir))
        return false;
    QFile probe(dir + u'/' + QLatin1String(kWriteTestFile));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = probe.write("ok", 2) == 2 && probe.flush();
    probe.close();
    return QFile::remove(probe.fileName()) && written;
}

QCoro::Task<std::optional<TvVolume>> TvStorage::parse(QVariantMap entry)
{
    const std::optional<QString> dir = nonEmpty(textOf(entry, QStringLiteral("dir")));
    const std::optional<QString> state = textOf(entry, QStringLiteral("state"));
    if (!dir || !candidate(entry) || !state || (*state != u"mounted" && *state != u"mounted_ro"))
        co_return std::nullopt;
    TvVolume volume;
    volume.dir = *dir;
    volume.root = nonEmpty(textOf(entry, QStringLiteral("root")));
    const std::optional<QString> uuid = nonEmpty(textOf(entry, QStringLiteral("uuid")));
    volume.id = QStringLiteral("usb:") + (uuid ? *uuid : volume.root ? *volume.root : *dir);
    volume.label = labelOf(entry);
    volume.fs = nonEmpty(textOf(entry, QStringLiteral("fs")));
    const std::optional<qint64> total = integerOf(entry.value(QStringLiteral("total")));
    volume.total = total && *total >= 1 ? total : std::nullopt;
    if (*state == u"mounted_ro") {
        volume.readOnly = true;
        co_return volume;
    }
    volume.readOnly = true;
    for (int attempt = 0; attempt < writeAttempts; ++attempt) {
        if (attempt > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(writeGapMs));
        if (_writeOnce(volume.dir)) {
            volume.readOnly = false;
            break;
        }
    }
    co_return volume;
}

QCoro::Task<> TvStorage::refresh()
{
    QPointer<TvStorage> self(this);
    QCoro::Task<QVariant> asking = _call(QStringLiteral("volumes"));
    const QVariant answer = co_await asking;
    if (!self)
        co_return;
    QList<TvVolume> volumes;
    QList<TvUnreadableDisk> unreadable;
    QSet<QString> volumeIds;
    QSet<QString> unreadableIds;
    const QVariantList entries = answer.toList();
    for (const QVariant &element : entries) {
        const QVariantMap entry = element.toMap();
        if (const std::optional<TvUnreadableDisk> disk = parseUnreadable(entry)) {
            if (!unreadableIds.contains(disk->id)) {
                unreadableIds.insert(disk->id);
                unreadable.append(*disk);
            }
            continue;
        }
        QCoro::Task<std::optional<TvVolume>> parsing = parse(entry);
        const std::optional<TvVolume> volume = co_await parsing;
        if (!self)
            co_return;
        if (volume && !volumeIds.contains(volume->id)) {
            volumeIds.insert(volume->id);
            volumes.append(*volume);
        }
    }
    const QList<TvVolume> old = _volumes;
    const QList<TvUnreadableDisk> oldUnreadable = _unreadable;
    _volumes = volumes;
    _unreadable = unreadable;
    if (volumes == old && unreadable == oldUnreadable)
        co_return;
    const auto has = [](const QList<TvVolume> &list, const QString &id) {
        return std::any_of(list.begin(), list.end(), [&id](const TvVolume &v) { return v.id == id; });
    };
    for (const TvVolume &volume : volumes) {
        if (!has(old, volume.id))
            Q_EMIT changes(true, volume);
        if (!self)
            co_return;
    }
    for (const TvVolume &volume : old) {
        if (!has(volumes, volume.id))
            Q_EMIT changes(false, volume);
        if (!self)
            co_return;
    }
    Q_EMIT changed();
}

std::optional<TvVolume> TvStorage::byId(const QString &id) const
{
    for (const TvVolume &volume : _volumes) {
        if (volume.id == id)
            return volume;
    }
    return std::nullopt;
}

QList<TvVolume> TvStorage::writableDisks() const
{
    QList<TvVolume> writable;
    for (const TvVolume &volume : _volumes) {
        if (!volume.readOnly)
            writable.append(volume);
    }
    return writable;
}

std::optional<TvVolume> TvStorage::workDisk() const
{
    for (const TvVolume &volume : _volumes) {
        if (!volume.readOnly)
            return volume;
    }
    return std::nullopt;
}

TvDiskIssue TvStorage::issueOf(const TvVolume &volume) const
{
    if (volume.readOnly)
        return TvDiskIssue::readOnly;
    if (volume.format() == TvDiskFormat::fat32 && caps().exfatMount != false)
        return TvDiskIssue::fat32;
    return TvDiskIssue::none;
}

bool TvStorage::tvCanFormat() const
{
    return caps().adoptable != false;
}

bool TvStorage::tvFormatsExfat(std::optional<qint64> total) const
{
    const TvFormatCaps c = caps();
    return c.exfatFormat == true && c.adoptable != false && (!total || *total > kExfatAbove);
}

QCoro::Task<bool> TvStorage::_flag(QString method)
{
    QCoro::Task<QVariant> asking = _call(std::move(method));
    const QVariant answer = co_await asking;
    co_return isTrue(answer);
}

QCoro::Task<bool> TvStorage::openStorageSettings()
{
    return _flag(QStringLiteral("openStorageSettings"));
}

QCoro::Task<bool> TvStorage::adoptedDisk()
{
    return _flag(QStringLiteral("adoptedDisk"));
}

QCoro::Task<bool> TvStorage::hasReadAccess()
{
    return _flag(QStringLiteral("hasReadAccess"));
}

QCoro::Task<bool> TvStorage::requestReadAccess()
{
    return _flag(QStringLiteral("requestReadAccess"));
}

QCoro::Task<TvReadMode> TvStorage::readMode()
{
    if (_readMode)
        co_return *_readMode;
    QPointer<TvStorage> self(this);
    bool failed = false;
    QCoro::Task<QVariant> asking = _call(QStringLiteral("readMode"), {}, &failed);
    const QVariant answer = co_await asking;
    if (failed)
        co_return TvReadMode::permission;
    const QString mode = isType(answer, QMetaType::QString) ? answer.toString() : QString();
    const TvReadMode read = mode == u"picker" ? TvReadMode::picker
        : mode == u"none"                     ? TvReadMode::none
                                              : TvReadMode::permission;
    if (self)
        _readMode = read;
    co_return read;
}

QCoro::Task<TvPickResult> TvStorage::pickDiskTree(TvVolume volume)
{
    bool failed = false;
    QCoro::Task<QVariant> asking =
        _call(QStringLiteral("pickDiskTree"), QVariantMap {{QStringLiteral("dir"), volume.dir}}, &failed);
    const QVariant answer = co_await asking;
    if (failed)
        co_return TvPickResult {TvPickFailure::noPicker, std::nullopt};
    const QVariantMap map = answer.toMap();
    if (const std::optional<QString> tree = nonEmpty(textOf(map, QStringLiteral("tree"))))
        co_return TvPickResult {std::nullopt, *tree};
    const QString error = textOf(map, QStringLiteral("error")).value_or(QString());
    const TvPickFailure failure = error == u"noPicker" ? TvPickFailure::noPicker
        : error == u"otherDisk"                        ? TvPickFailure::otherDisk
                                                       : TvPickFailure::cancelled;
    co_return TvPickResult {failure, std::nullopt};
}

QCoro::Task<std::optional<QString>> TvStorage::diskTree(TvVolume volume)
{
    QCoro::Task<QVariant> asking = _call(QStringLiteral("diskTree"), QVariantMap {{QStringLiteral("dir"), volume.dir}});
    const QVariant answer = co_await asking;
    if (!isType(answer, QMetaType::QString) || answer.toString().isEmpty())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<QList<TvDocument>> TvStorage::listDocuments(QString uri)
{
    // The channel's own error reaches the caller as it is.
    QCoro::Task<QVariant> asking = _channel().invoke(QStringLiteral("listDocuments"), QVariantMap {{QStringLiteral("uri"), uri}});
    const QVariant answer = co_await asking;
    if (!isType(answer, QMetaType::QVariantList))
        throw TvFileSystemError(QStringLiteral("unreadable"), uri);
    QList<TvDocument> documents;
    const QVariantList elements = answer.toList();
    for (const QVariant &element : elements) {
        if (!isType(element, QMetaType::QVariantMap))
            continue;
        const QVariantMap map = element.toMap();
        const std::optional<QString> docUri = textOf(map, QStringLiteral("uri"));
        const std::optional<QString> name = textOf(map, QStringLiteral("name"));
        if (!docUri || !name)
            continue;
        documents.append(TvDocument {*docUri, *name, isTrue(map.value(QStringLiteral("dir"))),
                                     integerOf(map.value(QStringLiteral("size")))});
    }
    co_return documents;
}

QCoro::Task<std::optional<QByteArray>> TvStorage::readDocument(QString uri)
{
    QCoro::Task<QVariant> asking = _call(QStringLiteral("readDocument"),
                                         QVariantMap {{QStringLiteral("uri"), uri}, {QStringLiteral("max"), 8388608}});
    const QVariant answer = co_await asking;
    if (!isType(answer, QMetaType::QByteArray))
        co_return std::nullopt;
    co_return answer.toByteArray();
}

} // namespace zelvo
