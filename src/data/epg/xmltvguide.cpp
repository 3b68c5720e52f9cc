/*
 * Loads a stored guide index from JSON and answers which programmes of one channel are running or
 * still to come. read() parses the whole file into two tables, channel id to programmes and name
 * key to channel id, and hands them to the constructor with the index's time, source and key.
 * shortEpg() works on those tables alone and walks one channel's list in stored order, so the file
 * must already be sorted by start for the answer to be in time order.
 */
#include "data/epg/xmltvguide.h"

#include "data/sources/jsontext.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

namespace zelvo {

namespace {

// A JSON integer as written: 3, not 3.0.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // The variant's type tells an integer from a fraction, which isDouble() cannot, being true for
    // both. A number such as 3.5 comes out as a double and gives none.
    const QVariant variant = value.toVariant();
    if (variant.typeId() != QMetaType::LongLong && variant.typeId() != QMetaType::Int)
        return std::nullopt;
    return variant.toLongLong();
}

} // namespace

XmltvGuide::XmltvGuide(QDateTime at, QHash<QString, QList<XmltvProgramme>> programmes,
                       QHash<QString, QString> alias, std::optional<QString> src, std::optional<qint64> key)
    : _at(std::move(at))
    , _programmes(std::move(programmes))
    , _alias(std::move(alias))
    , _src(std::move(src))
    , _key(key)
{
}

std::optional<XmltvGuide> XmltvGuide::read(const QString &path)
{
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (!document.isObject())
            return std::nullopt;
        const QJsonObject json = document.object();

        QHash<QString, QList<XmltvProgramme>> programmes;
        const QJsonValue ch = json.value(QLatin1String("ch"));
        if (ch.isObject()) {
            const QJsonObject channels = ch.toObject();
            for (auto it = channels.begin(); it != channels.end(); ++it) {
                if (!it.value().isArray())
                    continue;
                QList<XmltvProgramme> list;
                for (const QJsonValue &element : it.value().toArray()) {
                    const QJsonArray entry = element.toArray();
                    // toArray() is empty for anything but an array, so entry can be read before
                    // the check. Elements after the third are ignored.
                    if (!element.isArray() || entry.size() <= 2)
                        continue;
                    const std::optional<qint64> start = integerOf(entry.at(0));
                    const std::optional<qint64> stop = integerOf(entry.at(1));
                    if (!start || !stop)
                        continue;
                    const QJsonValue title = entry.at(2);
                    list.append({*start, *stop, title.isString() ? title.toString() : jsonText(title)});
                }
                // A channel is stored even when none of its entries were usable. shortEpg() then
                // finds an empty list under its id and does not go on to the alias.
                programmes.insert(it.key(), list);
            }
        }
        QHash<QString, QString> alias;
        const QJsonValue aliasValue = json.value(QLatin1String("alias"));
        if (aliasValue.isObject()) {
            const QJsonObject object = aliasValue.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                alias.insert(it.key(), it.value().isString() ? it.value().toString() : jsonText(it.value()));
        }
        const std::optional<qint64> at = integerOf(json.value(QLatin1String("at")));
        const QJsonValue src = json.value(QLatin1String("src"));
        return XmltvGuide(QDateTime::fromMSecsSinceEpoch(at.value_or(0)), std::move(programmes), std::move(alias),
                          src.isString() ? std::optional<QString>(src.toString()) : std::nullopt,
                          integerOf(json.value(QLatin1String("key"))));
    } catch (...) {
        return std::nullopt;
    }
}

QList<QJsonObject> XmltvGuide::shortEpg(const std::optional<QString> &tvgId, qint64 limit,
                                        const std::optional<QString> &nameKey, const QDateTime &now) const
{
    const QList<XmltvProgramme> *list = nullptr;
    if (tvgId) {
        const auto it = _programmes.constFind(*tvgId);
        if (it != _programmes.constEnd())
            list = &*it;
    }
    // The alias is tried only when the id is absent or not in the table. Both lookups are exact,
    // so tvgId must already be in the trimmed, lower-case form the scanner stores.
    if (!list && nameKey) {
        const auto alias = _alias.constFind(*nameKey);
        if (alias != _alias.constEnd()) {
            const auto it = _programmes.constFind(*alias);
            if (it != _programmes.constEnd())
                list = &*it;
        }
    }
    QList<QJsonObject> entries;
    if (!list)
        return entries;
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    for (const XmltvProgramme &programme : *list) {
        // Checked before appending, so a limit of zero or less gives an empty list.
        if (entries.size() >= limit)
            break;
        // A programme ending exactly now is over: with now at 1000, one from 400 to 1000 is
        // skipped and one from 900 to 1900 is kept.
        if (programme.stop <= nowSeconds)
            continue;
        entries.append(QJsonObject{
            {QStringLiteral("title"), QString::fromLatin1(programme.title.toUtf8().toBase64())},
            {QStringLiteral("start_timestamp"), QString::number(programme.start)},
            {QStringLiteral("stop_timestamp"), QString::number(programme.stop)},
        });
    }
    return entries;
}

} // namespace zelvo
