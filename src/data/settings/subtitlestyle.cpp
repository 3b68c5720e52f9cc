/*
 * Stores a subtitle style as a CBOR map and reads it back, and makes changed copies of it. Reading
 * starts from a default-built style and passes what it finds through copyWith, so a stored scale
 * is clamped just like one set in code. fromJson and toJson share their key names, which have to
 * change together.
 */
#include "data/settings/subtitlestyle.h"

#include <QCborValue>
#include <QString>
#include <algorithm>

namespace zelvo {

namespace {

quint32 colorOr(const QCborMap &json, const char *key, quint32 fallback)
{
    // A negative integer is taken too: -1 masks to 0xFFFFFFFF, opaque white.
    const QCborValue v = json.value(QLatin1String(key));
    // An ARGB value is its low 32 bits.
    return v.isInteger() ? quint32(quint64(v.toInteger()) & 0xFFFFFFFFu) : fallback;
}

bool boolOr(const QCborMap &json, const char *key, bool fallback)
{
    const QCborValue v = json.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

} // namespace

SubtitleStyle SubtitleStyle::copyWith(std::optional<double> newScale,
                                      std::optional<quint32> newTextColor,
                                      std::optional<quint32> newBackgroundColor,
                                      std::optional<bool> newOutline,
                                      std::optional<quint32> newOutlineColor,
                                      std::optional<bool> newBold) const
{
    // A field without a new value keeps the one copied here, and the scale is clamped even when
    // none is passed.
    SubtitleStyle s = *this;
    // std::clamp hands a NaN back unchanged.
    s.scale = std::clamp(newScale.value_or(scale), kMinScale, kMaxScale);
    s.textColor = newTextColor.value_or(textColor);
    s.backgroundColor = newBackgroundColor.value_or(backgroundColor);
    s.outline = newOutline.value_or(outline);
    s.outlineColor = newOutlineColor.value_or(outlineColor);
    s.bold = newBold.value_or(bold);
    return s;
}

SubtitleStyle SubtitleStyle::fromJson(const QCborMap &json, std::optional<double> legacyScale)
{
    const SubtitleStyle d;
    // Integers and reals are separate CBOR kinds, so both are accepted: an integer 2 reads as 2.0,
    // while the text "2" falls through to legacyScale.
    const QCborValue s = json.value(QLatin1String("scale"));
    const double scale = s.isInteger() ? double(s.toInteger())
                       : s.isDouble()  ? s.toDouble()
                                       : legacyScale.value_or(1.0);
    return d.copyWith(scale, colorOr(json, "fg", d.textColor),
                      colorOr(json, "bg", d.backgroundColor),
                      boolOr(json, "outline", d.outline),
                      colorOr(json, "outlineColor", d.outlineColor),
                      boolOr(json, "bold", d.bold));
}

QCborMap SubtitleStyle::toJson() const
{
    QCborMap json;
    json.insert(QLatin1String("scale"), scale);
    // Widened first so that a colour with its top bit set is stored as a positive number:
    // 0xFFFFFFFF becomes 4294967295.
    json.insert(QLatin1String("fg"), qint64(textColor));
    json.insert(QLatin1String("bg"), qint64(backgroundColor));
    json.insert(QLatin1String("outline"), outline);
    json.insert(QLatin1String("outlineColor"), qint64(outlineColor));
    json.insert(QLatin1String("bold"), bold);
    return json;
}

} // namespace zelvo
