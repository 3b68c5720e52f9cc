#include "tv/ui/kit/look/tvhintspans.h"

#include <QTextBoundaryFinder>

namespace zelvo {

QString tvArrowIcon(const QString &cluster)
{
    if (cluster == QStringLiteral("◄") || cluster == QStringLiteral("◀"))
        return QStringLiteral("arrow_left");
    if (cluster == QStringLiteral("►") || cluster == QStringLiteral("▶"))
        return QStringLiteral("arrow_right");
    if (cluster == QStringLiteral("▲"))
        return QStringLiteral("arrow_drop_up");
    if (cluster == QStringLiteral("▼"))
        return QStringLiteral("arrow_drop_down");
    return {};
}

// By character clusters: an arrow followed by a combining mark or a
// variation selector is another character, not an arrow.
QList<TvHintSpan> tvHintSpans(const QString &text)
{
    QList<TvHintSpan> spans;
    QString running;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end < 0)
            end = text.size();
        const QString cluster = text.mid(start, end - start);
        const QString icon = tvArrowIcon(cluster);
        if (icon.isEmpty()) {
            running += cluster;
        } else {
            if (!running.isEmpty())
                spans.append({std::exchange(running, {}), {}});
            spans.append({cluster, icon});
        }
        start = end;
    }
    if (!running.isEmpty())
        spans.append({running, {}});
    return spans;
}

QVariantList TvHints::spans(const QString &text)
{
    QVariantList out;
    for (const TvHintSpan &span : tvHintSpans(text))
        out.append(QVariantMap{{QStringLiteral("text"), span.text}, {QStringLiteral("icon"), span.icon}});
    return out;
}

bool TvHints::hasArrows(const QString &text)
{
    const QList<TvHintSpan> spans = tvHintSpans(text);
    return std::any_of(spans.begin(), spans.end(), [](const TvHintSpan &span) { return span.isArrow(); });
}

qreal TvHints::arrowWidth(const QString &icon, qreal size)
{
    const bool sideways = icon == QStringLiteral("arrow_left") || icon == QStringLiteral("arrow_right");
    return size * (sideways ? 0.55 : 0.95);
}

} // namespace zelvo
