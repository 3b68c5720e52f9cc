/*
 * Turns the names of folders and videos into titles to search for, and measures how close two
 * titles are. posterNameOf cuts a server's name down to title, year and flags, and
 * plainPosterTitle thins a title further for a second query. For comparing, _forms builds its
 * spellings on _norm, and _similarity turns the edit count of _levenshtein into a score of at most
 * 1. The functions share no state.
 */
#include "features/posters/posternames.h"

#include "core/textfold.h"
#include "features/subtitles/subtitlequery.h"

#include <QDate>
#include <QRegularExpression>

#include <vector>

namespace zelvo {

namespace {

constexpr auto kIgnoreCase = QRegularExpression::CaseInsensitiveOption;

// Runs before the marker and year patterns: an underscore counts as a word character, so \b would
// find no edge in "_S01E02".
QString spacedDots(QString text)
{
    static const QRegularExpression dots(QStringLiteral("[._]+"));
    return text.replace(dots, QStringLiteral(" ")).trimmed();
}

QString collapsed(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.replace(blanks, QStringLiteral(" ")).trimmed();
}

} // namespace

PosterName posterNameOf(const QString &name, bool isFolder)
{
    static const QRegularExpression extension(
        QStringLiteral("\\.(mkv|mp4|avi|mov|m4v|ts|m2ts|wmv|flv|webm|mpe?g|3gp)$"), kIgnoreCase);
    static const QRegularExpression season(
        QStringLiteral("^(?:(?:season|sezon|staffel|saison|temporada)\\s*\\d{1,2}|s\\d{1,2}|\\d{1,2}\\s*\\.?\\s*(?:sezon|season))\\b"),
        kIgnoreCase);
    // A digit right after the dash blocks the match, so "9-1-1" keeps its first number while "01 -
    // Title" loses it.
    static const QRegularExpression listNumber(QStringLiteral("^\\d{1,3}\\s*[-\u2013)]\\s*(?=\\D)"));
    static const QRegularExpression episodeMarker(QStringLiteral("\\b[Ss](\\d{1,2})\\s*[Ee](\\d{1,3})\\b"));
    static const QRegularExpression crossMarker(QStringLiteral("\\b(\\d{1,2})x(\\d{2,3})\\b"));
    // The closing blank or bracket is only looked at, not consumed, so it can open the next match
    // when two years stand side by side.
    static const QRegularExpression yearPattern(
        QStringLiteral("(?:^|[\\s(\\[])((?:19|20)\\d{2})(?=[\\s)\\]]|$)"));

    PosterName out;
    QString text = name;
    // Has to come before spacedDots, which would turn the dot that the pattern needs into a blank.
    if (!isFolder)
        text.remove(extension);
    else
        out.seasonFolder = season.match(spacedDots(text)).hasMatch();
    text.remove(listNumber);
    text = spacedDots(text);

    QRegularExpressionMatch marker;
    // Folders skip the marker search, so their names go to the year branch below.
    if (!isFolder) {
        marker = episodeMarker.match(text);
        if (!marker.hasMatch())
            marker = crossMarker.match(text);
    }
    if (marker.hasMatch()) {
        text.truncate(marker.capturedStart(0));
        out.episode = true;
    } else {
        const int latest = QDate::currentDate().year() + 1;
        qsizetype cut = -1;
        // The last match that passes wins. In "2012 (2009)" the first year sits at position 0 and
        // stays as title; the second sets the year to 2009 and cuts at its bracket.
        for (auto it = yearPattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch found = it.next();
            const int year = found.captured(1).toInt();
            if (found.capturedStart(0) > 0 && year <= latest) {
                cut = found.capturedStart(0);
                out.year = year;
            }
        }
        if (cut >= 0)
            text.truncate(cut);
    }
    out.name = cleanQueryTitle(text).trimmed();
    return out;
}

QString plainPosterTitle(const QString &title)
{
    static const QRegularExpression brackets(QStringLiteral("\\([^)]*\\)|\\[[^\\]]*\\]"));
    static const QRegularExpression editions(
        QStringLiteral("\\b(director'?s cut|extended( cut| edition)?|unrated|remastered|theatrical( cut)?|special edition|uncut|imax)\\b"),
        kIgnoreCase);
    static const QRegularExpression episode(QStringLiteral("\\bepisode\\s+(\\d{1,2}|[ivx]{1,4})\\b"), kIgnoreCase);
    static const QRegularExpression partOne(QStringLiteral("\\s+1\\s*$"));
    QString text = title;
    text.replace(brackets, QStringLiteral(" "));
    text.replace(editions, QStringLiteral(" "));
    text.replace(episode, QStringLiteral(" "));
    // Runs after the brackets are gone, so that the 1 in "Title 1 (Uncut)" has become the end of
    // the text.
    text.replace(partOne, QStringLiteral(" "));
    text = collapsed(text);
    // Empty also when the whole title was removed, as for "(Uncut)"; callers take both cases as
    // "no second title".
    return text == title.trimmed() ? QString() : text;
}

QString _norm(const QString &text)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    return normalizeForSearch(QStringView(text)).replace(others, QStringLiteral(" ")).trimmed();
}

QStringList _forms(const QString &text)
{
    static const QRegularExpression episode(QStringLiteral("\\bepisode (\\d{1,2}|[ivx]{1,4})\\b"));
    QStringList forms;
    const auto add = [&forms](const QString &form) {
        if (!forms.contains(form))
            forms.append(form);
    };
    const QString first = _norm(text);
    add(first);
    // Starts from the raw text, because _norm leaves no "&" to replace.
    add(_norm(QString(text).replace(QLatin1Char('&'), QStringLiteral(" and "))));
    add(collapsed(QString(first).replace(episode, QStringLiteral(" "))));
    return forms;
}

int _levenshtein(QStringView a, QStringView b)
{
    if (a.size() < b.size())
        std::swap(a, b);
    // Two rows over the shorter text.
    std::vector<int> row(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // One row is kept and overwritten in place; diagonal saves the value up and to the left
        // before it is lost. For "ab" against "b" the row goes from 0 1 to 1 1 to 2 1, so the
        // distance is 1.
        int diagonal = row[0];
        row[0] = int(i);
        const QChar unit = a[i - 1];
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[size_t(j)];
            const int substitute = diagonal + (unit == b[j - 1] ? 0 : 1);
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, substitute});
            diagonal = above;
        }
    }
    return row[size_t(b.size())];
}

double _similarity(const QString &a, const QString &b)
{
    const QStringView left = QStringView(a).left(kSimilarityCap);
    const QStringView right = QStringView(b).left(kSimilarityCap);
    // Tested before the empty check, so two empty texts score 1.
    if (left == right)
        return 1;
    if (left.isEmpty() || right.isEmpty())
        return 0;
    const qsizetype longer = std::max(left.size(), right.size());
    return 1.0 - double(_levenshtein(left, right)) / double(longer);
}

} // namespace zelvo
