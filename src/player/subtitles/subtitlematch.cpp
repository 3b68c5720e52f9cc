/*
 * Pairs subtitle files with a video by name and picks player tracks by language. File names are
 * reduced to lower-case words, from which subtitleMatchScore gets a score; bestSubtitleFor,
 * subtitlesFor and rankSubtitles all build on that score, the first also using the language found
 * in the name. Track selection is separate: fromTrackList converts the player's list, and
 * preferredTracks takes the first track in list order that meets the preferences.
 */
#include "player/subtitles/subtitlematch.h"

#include "player/playqueue.h"

#include <QRegularExpression>

#include <algorithm>

namespace zelvo {

namespace {

const QStringList kSubtitleExtensions = {QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa"),
                                         QStringLiteral("vtt"), QStringLiteral("sub"), QStringLiteral("smi")};
// Entries must be lower case, since they are compared with words from wordsOf.
const QStringList kTagWords = {QStringLiteral("forced"), QStringLiteral("sdh"),  QStringLiteral("hi"),
                               QStringLiteral("cc"),     QStringLiteral("default"), QStringLiteral("full"),
                               QStringLiteral("sub"),    QStringLiteral("subs"), QStringLiteral("altyazi")};

QString lastPart(const QString &name)
{
    return name.mid(name.lastIndexOf(u'/') + 1);
}

QString stemOf(const QString &name)
{
    const QString part = lastPart(name);
    const qsizetype dot = part.lastIndexOf(u'.');
    // Only the last extension goes, so "Movie.tr.srt" keeps its language as "Movie.tr". A name
    // whose only dot comes first stays whole.
    return dot > 0 ? part.left(dot) : part;
}

QStringList wordsOf(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // Every run of other characters becomes one space: "Movie.Name_(2020)" gives movie, name and
    // 2020. The patterns in episodeTag rely on this form.
    QString folded = text.toLower();
    folded.replace(separators, QStringLiteral(" "));
    return folded.split(u' ', Qt::SkipEmptyParts);
}

std::optional<QString> languageOfWord(const QString &word)
{
    if (word.isEmpty() || !std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.isLetter(); }))
        return std::nullopt;
    // Any two letters pass as a language code without a lookup. A longer word counts only if
    // normalizeLangCode turns it into something else; a word returned unchanged is taken as no
    // language.
    if (word.size() == 2)
        return word.toLower();
    const std::optional<QString> code = normalizeLangCode(word);
    if (code && *code != word)
        return code;
    return std::nullopt;
}

// Digits compared as text: "007" and "7" are the same number, and a run of
// any length stays exact.
QString withoutLeadingZeros(const QString &digits)
{
    qsizetype i = 0;
    // The last digit is always kept, so "000" becomes "0" and not an empty string.
    while (i + 1 < digits.size() && digits.at(i) == u'0')
        ++i;
    return digits.mid(i);
}

std::optional<QString> episodeTag(const QString &joined)
{
    // Both "s01e02" and "1x02" give "1-2", so the two styles compare equal. The tag has to be a
    // word of its own, which keeps a size like "1920x1080" from being read as an episode.
    static const QRegularExpression tag(
        QStringLiteral("(?:^| )(?:s(\\d{1,2}) ?e(\\d{1,3})|(\\d{1,2})x(\\d{2,3}))(?= |$)"));
    const QRegularExpressionMatch match = tag.match(joined);
    if (!match.hasMatch())
        return std::nullopt;
    const bool sFirst = match.capturedLength(1) > 0;
    return withoutLeadingZeros(match.captured(sFirst ? 1 : 3)) + u'-' + withoutLeadingZeros(match.captured(sFirst ? 2 : 4));
}

QStringList numbersOf(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QStringList numbers;
    for (auto it = digits.globalMatch(text); it.hasNext();)
        numbers.append(withoutLeadingZeros(it.next().captured()));
    return numbers;
}

qsizetype languageRank(const QString &name, const QStringList &languages)
{
    const std::optional<QString> lang = subtitleFileLang(name);
    const qsizetype at = lang ? languages.indexOf(*lang) : -1;
    // A name with no language, or one not wanted, ranks behind all wanted ones. With tr and en
    // wanted, "Movie.en.srt" gets 1 and "Movie.srt" gets 2.
    return at < 0 ? languages.size() : at;
}

std::optional<QString> trackCode(const PlayerTrack &track)
{
    if (track.id == u"auto" || track.id == u"no")
        return std::nullopt;
    return normalizeLangCode(track.language);
}

} // namespace

bool isSubtitleFile(const QString &name, bool txt)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return false;
    const QString extension = name.mid(dot + 1).toLower();
    return kSubtitleExtensions.contains(extension) || (txt && extension == u"txt");
}

std::optional<QString> subtitleFileLang(const QString &name)
{
    const QStringList words = wordsOf(stemOf(name));
    // A single word is the title itself, so "tr.srt" has no language.
    if (words.size() <= 1)
        return std::nullopt;
    return languageOfWord(words.last());
}

int subtitleMatchScore(const QString &video, const QString &subtitle)
{
    const QStringList videoWords = wordsOf(stemOf(video));
    QStringList subtitleWords = wordsOf(stemOf(subtitle));
    if (videoWords.isEmpty() || subtitleWords.isEmpty())
        return 0;
    // Trailing words are removed from the subtitle only, and one word is always left.
    // "Movie.2020.tr.forced.srt" loses forced and tr, then equals "Movie.2020.mkv" and scores 100.
    while (subtitleWords.size() > 1
           && (languageOfWord(subtitleWords.last()) || kTagWords.contains(subtitleWords.last())))
        subtitleWords.removeLast();
    const QString v = videoWords.join(u' ');
    const QString s = subtitleWords.join(u' ');
    if (v == s)
        return 100;
    const std::optional<QString> videoTag = episodeTag(v);
    const std::optional<QString> subtitleTag = episodeTag(s);
    // Two episode tags settle the score, whatever the titles say. Going on to the prefix test
    // would be wrong: "show s01e1" begins "show s01e10", yet their tags 1-1 and 1-10 differ.
    if (videoTag && subtitleTag)
        return *videoTag == *subtitleTag ? 80 : 0;
    const QString &shorter = v.size() <= s.size() ? v : s;
    const QString &longer = v.size() <= s.size() ? s : v;
    if (shorter.size() >= 4 && longer.startsWith(shorter))
        return 60;
    return 0;
}

std::optional<QString> bestSubtitleFor(const QString &video, const QStringList &names, const QStringList &languages)
{
    QStringList subtitles;
    for (const QString &name : names) {
        if (isSubtitleFile(name))
            subtitles.append(name);
    }
    if (subtitles.isEmpty())
        return std::nullopt;
    std::optional<QString> best;
    int bestScore = 0;
    qsizetype bestRank = 0;
    for (const QString &name : std::as_const(subtitles)) {
        const int score = subtitleMatchScore(video, name);
        if (score == 0)
            continue;
        const qsizetype rank = languageRank(name, languages);
        // Score outweighs language, so a 100 without a language beats an 80 in the first wanted
        // one. The comparisons are strict, which lets the earlier name win a full tie.
        if (!best || score > bestScore || (score == bestScore && rank < bestRank)
            || (score == bestScore && rank == bestRank && name.size() < best->size())) {
            best = name;
            bestScore = score;
            bestRank = rank;
        }
    }
    if (best)
        return best;
    // A lone subtitle beside a lone video, whatever its name, when its
    // numbers (a year, a part) all appear in the video's name.
    QStringList videos;
    for (const QString &name : names) {
        if (isVideoFile(name))
            videos.append(name);
    }
    // The video is compared as a whole string, so it must be among the names spelled exactly as it
    // was passed in.
    if (subtitles.size() != 1 || videos.size() != 1 || videos.first() != video)
        return std::nullopt;
    const QStringList videoNumbers = numbersOf(stemOf(video));
    const QStringList subtitleNumbers = numbersOf(stemOf(subtitles.first()));
    // A subtitle without numbers passes. Beside "Movie.1999.mkv", "subs.srt" is accepted, but
    // "part2.srt" is refused because 2 is not in the video's name.
    for (const QString &number : subtitleNumbers) {
        if (!videoNumbers.contains(number))
            return std::nullopt;
    }
    return subtitles.first();
}

QStringList subtitlesFor(const QString &video, const QStringList &names, const QStringList &languages)
{
    const std::optional<QString> best = bestSubtitleFor(video, names, languages);
    if (!best)
        return {};
    // The best one is listed even if it scored 60 or was taken only for being alone; the limit of
    // 80 applies to the others. It counts towards the 5.
    QStringList list = {*best};
    bool bestSkipped = false;
    for (const QString &name : names) {
        if (list.size() >= 5)
            break;
        // Only the first occurrence of the best name is skipped.
        if (!bestSkipped && name == *best) {
            bestSkipped = true;
            continue;
        }
        if (isSubtitleFile(name) && subtitleMatchScore(video, name) >= 80)
            list.append(name);
    }
    return list;
}

QStringList rankSubtitles(const QString &video, const QStringList &names)
{
    QList<QPair<int, QString>> scored;
    scored.reserve(names.size());
    for (const QString &name : names)
        scored.append({subtitleMatchScore(video, name), name});
    // The sort has to be stable for equal scores to keep the order of the names.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList ranked;
    ranked.reserve(scored.size());
    for (const auto &entry : std::as_const(scored))
        ranked.append(entry.second);
    return ranked;
}

PlayerTracks PlayerTracks::fromTrackList(const QVariantList &trackList)
{
    PlayerTracks tracks;
    for (const QVariant &entry : trackList) {
        const QVariantMap map = entry.toMap();
        const QString type = map.value(QStringLiteral("type")).toString();
        PlayerTrack track;
        track.id = map.value(QStringLiteral("id")).toString();
        track.title = map.value(QStringLiteral("title")).toString();
        const QVariant lang = map.value(QStringLiteral("lang"));
        // Language stays unset when the player gives none, which is not the same as an empty
        // string. Tracks that are neither audio nor sub, such as video, are left out.
        if (lang.isValid())
            track.language = lang.toString();
        if (type == u"audio")
            tracks.audio.append(track);
        else if (type == u"sub")
            tracks.subtitles.append(track);
    }
    return tracks;
}

PreferredTracks preferredTracks(const PlayerTracks &tracks, const LangPrefs &prefs)
{
    PreferredTracks preferred;
    for (const PlayerTrack &track : tracks.audio) {
        const std::optional<QString> code = trackCode(track);
        if (!code)
            continue;
        // With no wanted languages, the first track not blocked is taken. Tracks without a
        // language code were passed over above, so they are not picked even when nothing is
        // blocked.
        if (prefs.audioWanted.isEmpty() ? !prefs.audioBlocked.contains(*code) : prefs.audioWanted.contains(*code)) {
            preferred.audio = track;
            break;
        }
    }
    // Unlike audio, subtitles have no fallback: if no track has a required language, none is
    // preferred.
    for (const PlayerTrack &track : tracks.subtitles) {
        const std::optional<QString> code = trackCode(track);
        if (code && prefs.subsRequired.contains(*code)) {
            preferred.subtitle = track;
            break;
        }
    }
    return preferred;
}

} // namespace zelvo
