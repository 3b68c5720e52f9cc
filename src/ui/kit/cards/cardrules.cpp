/*
 * Works out a channel card's geometry and the texts of channel and poster cards from plain values.
 * Logo placement compares candidate boxes by their shorter side. Names pass through prefix
 * patterns: the display name loses one leading tag, and the initials start from that result and
 * may lose a second. The accessibility labels join the parts that exist with commas. Nothing but
 * the compiled patterns is kept between calls.
 */
#include "ui/kit/cards/cardrules.h"

#include "data/formatting.h"
#include "l10n/applocalizations.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

QRectF box(qreal left, qreal top, qreal right, qreal bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

qreal shortestSide(const QRectF &rect)
{
    return std::min(rect.width(), rect.height());
}

// A leading tag of two or three capitals, maybe in brackets, parentheses
// or bars, then a colon, bar or hyphen: "TR:", "[UK] -", "|DE| :".
const QRegularExpression &countryPrefix()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*[\\[(|]?[A-Z]{2,3}[\\])|]?\\s*[:|\\-]\\s*"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Narrower than countryPrefix: no brackets and no hyphen, so "AB - News" keeps its first word
// here.
const QRegularExpression &initialsPrefix()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z]{2,3}\\s*[:|]\\s*"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Cuts at a grapheme boundary rather than after one code unit, so a letter with a combining accent
// or a surrogate pair stays whole.
QString firstGrapheme(const QString &word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return word.left(end > 0 ? end : 1);
}

} // namespace

// In a 150 × 60 area with a badge the centred box is 82 × 50 and ties for the longest shorter
// side, 50, so it wins. At 100 × 60 the shorter sides are 32, 34 and 50; the threshold is 42.5, so
// the third box is taken. The max calls keep right and bottom from falling below left and top.
QRectF channelLogoBox(QSizeF area, bool badge)
{
    const qreal w = area.width();
    const qreal h = area.height();
    const qreal bottom = std::max<qreal>(6, h - 4);
    if (!badge)
        return box(6, 6, std::max<qreal>(6, w - 6), bottom);
    // 34: the inset and the badge's 28 px; 22: the badge's 3 px offset,
    // its 16 px and a 3 px gap.
    const QRectF candidates[] = {
        box(34, 6, std::max<qreal>(34, w - 34), bottom),
        box(6, 22, std::max<qreal>(6, w - 6), std::max<qreal>(22, h - 4)),
        box(6, 6, std::max<qreal>(6, w - 34), bottom),
    };
    qreal best = 0;
    for (const QRectF &candidate : candidates)
        best = std::max(best, shortestSide(candidate));
    // With best at 0 every candidate would pass the threshold below, and the first would come back
    // at x = 34 instead of the empty rectangle.
    if (best <= 0)
        return QRectF(6, 6, 0, 0);
    for (const QRectF &candidate : candidates) {
        if (shortestSide(candidate) >= 0.85 * best)
            return candidate;
    }
    return candidates[0];
}

QRectF channelBadgeRect(QSizeF area)
{
    // The height shrinks with the area: 12 px high leaves a 6 px badge, and 6 px or less leaves
    // none.
    const qreal w = area.width();
    return box(w - 31, 3, w - 3, 3 + std::clamp<qreal>(area.height() - 6, 0, 16));
}

int channelNameHeight(double textScale)
{
    // At scale 1 this is 25.3, rounded up to 26; at 1.5 it is 37.95, giving 38.
    return int(std::ceil(11 * textScale * 1.15 * 2));
}

QString channelDisplayName(const QString &name)
{
    QString shown = name;
    const QRegularExpressionMatch match = countryPrefix().match(shown);
    if (match.hasMatch())
        shown.remove(0, match.capturedLength());
    // A name that is nothing but a tag, such as "TR:", is returned whole.
    return shown.isEmpty() ? name : shown;
}

QString channelInitials(const QString &name, const AppLocalizations &l)
{
    // "TR: HD| Sky Sports" becomes "HD| Sky Sports" here, then "Sky Sports" below, and gives "SS".
    // A bare "TR:" comes back whole but is stripped by the second pattern, so its initials are
    // empty.
    QString rest = channelDisplayName(name);
    const QRegularExpressionMatch match = initialsPrefix().match(rest);
    if (match.hasMatch())
        rest.remove(0, match.capturedLength());
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // Skipping empty parts keeps leading spaces from using up one of the two places and guarantees
    // firstGrapheme a non-empty word.
    const QStringList words = rest.split(space, Qt::SkipEmptyParts);
    QString initials;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, words.size()); ++i)
        initials += UpperL10n::upper(l, firstGrapheme(words.at(i)));
    return initials;
}

QString channelQualitiesText(int variants, const AppLocalizations &l)
{
    if (variants < 2)
        return {};
    const QString n = QString::number(variants);
    return l.pick(n + QStringLiteral(" qualities"), n + QStringLiteral(" kalite seçeneği"));
}

QString channelCardLabel(const QString &name, int variants, const AppLocalizations &l)
{
    const QString qualities = channelQualitiesText(variants, l);
    return qualities.isEmpty() ? name : name + QStringLiteral(", ") + qualities;
}

QString posterCardLabel(const QString &title, std::optional<int> year, const QString &subtitle,
                        const QString &markLabel)
{
    QStringList parts;
    // "Dune", 2021, no subtitle and the mark "Watched" give "Dune (2021), Watched".
    parts.append(year ? title + QStringLiteral(" (") + QString::number(*year) + QLatin1Char(')') : title);
    if (!subtitle.isEmpty())
        parts.append(subtitle);
    if (!markLabel.isEmpty())
        parts.append(markLabel);
    return parts.join(QStringLiteral(", "));
}

} // namespace zelvo
