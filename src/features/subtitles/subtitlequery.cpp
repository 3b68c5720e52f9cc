#include "features/subtitles/subtitlequery.h"

#include <QRegularExpression>

namespace zelvo {

SubtitleQuery queryFromFileName(const QString &fileName, const QStringList &languages,
                                const std::optional<QString> &movieHash)
{
    static const QRegularExpression extension(QStringLiteral(R"(\.[A-Za-z0-9]{2,4}$)"));
    static const QRegularExpression dots(QStringLiteral("[._]+"));
    static const QRegularExpression seasonEpisode(QStringLiteral(R"(\b[Ss](\d{1,2})\s*[Ee](\d{1,3})\b)"));
    static const QRegularExpression crossed(QStringLiteral(R"(\b(\d{1,2})x(\d{2,3})\b)"));
    static const QRegularExpression year(QStringLiteral(R"([\s(\[]((?:19|20)\d{2})(?:[\s)\]]|$))"));

    QString base = fileName;
    base.remove(extension);
    base.replace(dots, QStringLiteral(" "));

    SubtitleQuery query;
    query.fileName = fileName;
    query.languages = languages;
    query.movieHash = movieHash;
    QString titlePart = base;
    QRegularExpressionMatch marker = seasonEpisode.match(base);
    if (!marker.hasMatch())
        marker = crossed.match(base);
    if (marker.hasMatch()) {
        query.season = marker.captured(1).toInt();
        query.episode = marker.captured(2).toInt();
        titlePart = base.left(marker.capturedStart());
    } else {
        const QRegularExpressionMatch found = year.match(QLatin1Char(' ') + base);
        if (found.hasMatch()) {
            query.year = found.captured(1).toInt();
            // The match begins with the blank or bracket before the year;
            // in the base that is one place earlier.
            titlePart = base.left(qMax<qsizetype>(0, found.capturedStart() - 1));
        }
    }
    query.title = cleanQueryTitle(titlePart);
    if (query.title.isEmpty())
        query.title = cleanQueryTitle(base);
    return query;
}

QString cleanQueryTitle(const QString &text)
{
    static const QRegularExpression prefix(
        QStringLiteral(R"(^\s*(\|[^|]{1,6}\||\[[^\]]{1,6}\]|[A-Za-z]{2,3}\s*[:|-])\s*)"));
    static const QRegularExpression bracketYear(QStringLiteral(R"([\(\[]\s*(19|20)\d{2}\s*[\)\]])"));
    static const QRegularExpression tags(
        QStringLiteral(R"(\b(4K|UHD|FHD|HD|SD|HEVC|H\.?26[45]|x26[45]|1080p|720p|2160p|480p|WEB-?DL|BluRay|HDR|DUAL|TR\s*DUB|Dublaj|Altyaz[ıi]l[ıi])\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dots(QStringLiteral("[._]+"));

    QString out = text;
    const QRegularExpressionMatch lead = prefix.match(out);
    if (lead.hasMatch())
        out.remove(0, lead.capturedLength());
    out.replace(bracketYear, QStringLiteral(" "));
    out.replace(tags, QStringLiteral(" "));
    out.replace(dots, QStringLiteral(" "));
    return out.simplified();
}

std::optional<int> yearIn(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"([\(\[\s.]((?:19|20)\d{2})[\)\]\s.])"));
    const QRegularExpressionMatch match = pattern.match(QLatin1Char(' ') + text + QLatin1Char(' '));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

} // namespace zelvo
