#include "data/epgprogram.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zelvo {
namespace {

// The text form of a value as the guide entries are read: a string as it
// stands, a number in decimal (whole numbers without a fraction).
QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// About 275,000 years either side of 1970, the range of dates that every
// reader of these programmes can hold.
constexpr qint64 kMaxEpochSeconds = Q_INT64_C(8640000000000);

std::optional<QDateTime> fromTimestamp(const QJsonValue &value)
{
    bool ok = false;
    const qint64 seconds = textOf(value).toLongLong(&ok, 10);
    if (!ok || seconds > kMaxEpochSeconds || seconds < -kMaxEpochSeconds)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds);
}

std::optional<QDateTime> fromText(const QJsonValue &value)
{
    // Qt's ISO reading takes a blank between date and time and reads a time
    // without a zone as local time.
    const QDateTime parsed = QDateTime::fromString(textOf(value), Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

std::optional<QDateTime> timeOf(const QJsonObject &entry, QLatin1StringView stampKey,
                                const QJsonValue &textValue)
{
    if (auto stamp = fromTimestamp(entry.value(stampKey)))
        return stamp;
    return fromText(textValue);
}

// Decoded titles are trusted only when they read as text: a plain title
// that happens to be valid Base64 ("Film") decodes to control bytes.
bool isReadable(const QString &text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control && c != u'\t' && c != u'\n' && c != u'\r';
    });
}

} // namespace

QList<EpgProgram> parseUpcomingEpg(const QJsonArray &entries, const QDateTime &now)
{
    QList<EpgProgram> programmes;
    for (const QJsonValue &element : entries) {
        if (!element.isObject())
            continue;
        const QJsonObject entry = element.toObject();
        const std::optional<QDateTime> start
            = timeOf(entry, QLatin1StringView("start_timestamp"), entry.value(QLatin1StringView("start")));
        // A null "end" counts as missing, as null fields do everywhere else.
        QJsonValue endText = entry.value(QLatin1StringView("end"));
        if (endText.isUndefined() || endText.isNull())
            endText = entry.value(QLatin1StringView("stop"));
        const std::optional<QDateTime> end = timeOf(entry, QLatin1StringView("stop_timestamp"), endText);
        if (!start || !end || *end < now)
            continue;
        programmes.append({decodeEpgText(entry.value(QLatin1StringView("title"))), *start, *end});
    }
    std::stable_sort(programmes.begin(), programmes.end(),
                     [](const EpgProgram &a, const EpgProgram &b) { return a.start < b.start; });
    return programmes;
}

QString decodeEpgText(const QJsonValue &value)
{
    const QString text = textOf(value);
    // Standard Base64 (RFC 4648) is padded to whole groups of four.
    if (text.size() % 4 == 0) {
        const auto bytes = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        if (bytes) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = utf8.decode(*bytes);
            if (!utf8.hasError() && isReadable(decoded))
                return decoded.trimmed();
        }
    }
    return text.trimmed();
}

} // namespace zelvo
