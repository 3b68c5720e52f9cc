#include "tv/recorder/tvrecording.h"

#include "core/jsonwriter.h"
#include "core/textfold.h"
#include "features/adult/adultlock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelvo {

TvRecordingState TvRecording::state() const
{
    if (!ended)
        return TvRecordingState::recording;
    if (allUp())
        return TvRecordingState::done;
    return failed ? TvRecordingState::failed : TvRecordingState::uploading;
}

bool TvRecording::allUp() const
{
    return std::all_of(parts.begin(), parts.end(), [](const TvRecordingPart &p) { return p.up; });
}

bool TvRecording::hidden() const
{
    return !AdultLock::instance().listsRecording(channel, adult, channelKey);
}

bool TvRecording::asksPin() const
{
    return AdultLock::instance().guardsRecording(channel, adult, channelKey);
}

QByteArray encodeRecordings(const QList<TvRecording> &recordings)
{
    JsonWriter out;
    const auto flag = [&out](bool on) { out.rawValue(on ? "true" : "false"); };
    out.beginArray();
    for (const TvRecording &r : recordings) {
        out.beginObject();
        out.key(QLatin1StringView("id"));
        out.value(QStringView(r.id));
        out.key(QLatin1StringView("channel"));
        out.value(QStringView(r.channel));
        if (r.channelKey) {
            out.key(QLatin1StringView("channelKey"));
            out.value(QStringView(*r.channelKey));
        }
        if (r.adult) {
            out.key(QLatin1StringView("adult"));
            flag(true);
        }
        out.key(QLatin1StringView("started"));
        out.value(r.started);
        out.key(QLatin1StringView("ended"));
        if (r.ended)
            out.value(*r.ended);
        else
            out.value(nullptr);
        out.key(QLatin1StringView("target"));
        out.value(QStringView(r.target));
        out.key(QLatin1StringView("targetName"));
        out.value(QStringView(r.targetName));
        out.key(QLatin1StringView("outside"));
        flag(r.outside);
        out.key(QLatin1StringView("folder"));
        out.value(QStringView(r.folder));
        out.key(QLatin1StringView("parts"));
        out.beginArray();
        for (const TvRecordingPart &part : r.parts) {
            out.beginObject();
            out.key(QLatin1StringView("name"));
            out.value(QStringView(part.name));
            out.key(QLatin1StringView("local"));
            if (part.local)
                out.value(QStringView(*part.local));
            else
                out.value(nullptr);
            out.key(QLatin1StringView("up"));
            flag(part.up);
            out.endObject();
        }
        out.endArray();
        out.key(QLatin1StringView("failed"));
        flag(r.failed);
        if (r.clipSeconds) {
            out.key(QLatin1StringView("clip"));
            out.value(qint64(*r.clipSeconds));
        }
        out.endObject();
    }
    out.endArray();
    return out.buffer();
}

namespace {

bool isInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return d == double(qint64(d));
}

std::optional<QString> optionalText(const QJsonValue &value, bool *ok)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        *ok = false;
    return value.toString();
}

std::optional<TvRecording> decodeOne(const QJsonValue &element)
{
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject o = element.toObject();
    for (const char *key : {"id", "channel", "target", "folder"}) {
        if (!o.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    if (!isInteger(o.value(u"started")))
        return std::nullopt;
    bool ok = true;
    TvRecording r;
    r.id = o.value(u"id").toString();
    r.channel = o.value(u"channel").toString();
    r.target = o.value(u"target").toString();
    r.folder = o.value(u"folder").toString();
    r.started = qint64(o.value(u"started").toDouble());
    r.channelKey = optionalText(o.value(u"channelKey"), &ok);
    r.targetName = optionalText(o.value(u"targetName"), &ok).value_or(QString());
    r.adult = o.value(u"adult") == QJsonValue(true);
    r.outside = o.value(u"outside") == QJsonValue(true);
    r.failed = o.value(u"failed") == QJsonValue(true);
    const QJsonValue ended = o.value(u"ended");
    if (isInteger(ended))
        r.ended = qint64(ended.toDouble());
    else if (!ended.isNull() && !ended.isUndefined())
        return std::nullopt;
    const QJsonValue clip = o.value(u"clip");
    if (isInteger(clip))
        r.clipSeconds = int(clip.toDouble());
    else if (!clip.isNull() && !clip.isUndefined())
        return std::nullopt;
    const QJsonValue parts = o.value(u"parts");
    if (parts.isArray()) {
        const QJsonArray list = parts.toArray();
        for (const QJsonValue &p : list) {
            if (!p.isObject() || !p.toObject().value(u"name").isString())
                return std::nullopt;
            const QJsonObject po = p.toObject();
            TvRecordingPart part;
            part.name = po.value(u"name").toString();
            part.local = optionalText(po.value(u"local"), &ok);
            part.up = po.value(u"up") == QJsonValue(true);
            r.parts.append(part);
        }
    } else if (!parts.isNull() && !parts.isUndefined()) {
        return std::nullopt;
    }
    if (!ok)
        return std::nullopt;
    return r;
}

} // namespace

QList<TvRecording> decodeRecordings(const QByteArray &json, bool *ok)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    *ok = error.error == QJsonParseError::NoError && document.isArray();
    QList<TvRecording> recordings;
    if (!*ok)
        return recordings;
    const QJsonArray array = document.array();
    for (const QJsonValue &element : array) {
        if (std::optional<TvRecording> r = decodeOne(element))
            recordings.append(std::move(*r));
    }
    return recordings;
}

QString recordingChannelName(const QString &channel)
{
    const QString safe = fileSafeName(channel);
    const bool onlyDots = !safe.isEmpty() && std::all_of(safe.begin(), safe.end(), [](QChar c) { return c == u'.'; });
    return safe.isEmpty() || onlyDots ? QStringLiteral("Kanal") : safe;
}

} // namespace zelvo
