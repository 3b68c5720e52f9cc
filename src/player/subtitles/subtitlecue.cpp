/*
 * Turns the player's current subtitle lines into the text, style and scale used for drawing. Each
 * cue is trimmed and, until a code page is settled, searched for signs of a misread one; the
 * settled page then applies to later cues until setEncoding or forget clears it. The style and
 * scale functions share no state with this.
 */
#include "player/subtitles/subtitlecue.h"

#include "player/subtitles/subtitleencoding.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

void SubtitleCueText::setEncoding(const QString &encoding)
{
    _encoding = encoding;
    _decided.reset();
}

QString SubtitleCueText::text(const QStringList &lines, const std::optional<QString> &hint)
{
    QStringList kept;
    kept.reserve(lines.size());
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    if (kept.isEmpty() || _encoding == u"utf-8")
        return kept.join(u'\n');
    const bool automatic = !isLegacyCodepage(_encoding);
    // A chosen code page also waits for the first suspect line. The guess sees suspect lines only,
    // so ordinary ones don't dilute its counts.
    if (!_decided) {
        QStringList suspects;
        for (const QString &line : std::as_const(kept)) {
            if (looksMisdecoded(line, automatic))
                suspects.append(line);
        }
        if (!suspects.isEmpty())
            _decided = automatic ? guessCodepage(suspects.join(u'\n').toLatin1(), hint) : _encoding;
    }
    if (_decided) {
        for (QString &line : kept)
            line = redecodeLine(line, *_decided);
    }
    return kept.join(u'\n');
}

SubtitleTextStyle textStyle(const SubtitleStyle &style, double baseSize)
{
    SubtitleTextStyle text;
    text.fontSize = baseSize * style.scale;
    text.color = style.textColor;
    if ((style.backgroundColor >> 24) != 0)
        text.background = style.backgroundColor;
    text.weight = style.bold ? 800 : 600;
    text.lineHeight = 1.4 * text.fontSize;
    if (style.outline) {
        constexpr double d = 1.4;
        const QPointF offsets[] = {{-d, -d}, {d, -d}, {-d, d}, {d, d}, {0, -d}, {0, d}, {-d, 0}, {d, 0}};
        for (const QPointF &offset : offsets)
            text.shadows.append({offset, 1, style.outlineColor});
    }
    return text;
}

double subtitleViewScale(double width, double height)
{
    // A 960x540 view has a quarter of the full HD area and gets 0.5. A NaN would pass through
    // clamp, so it becomes 0 first.
    const double ratio = width * height / (1920.0 * 1080.0);
    return std::sqrt(std::clamp(std::isfinite(ratio) ? ratio : 0.0, 0.0, 1.0));
}

} // namespace zelvo
