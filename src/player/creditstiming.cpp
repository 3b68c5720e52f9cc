/*
 * Works out when to offer the next title: where the closing credits begin if a chapter tells,
 * otherwise shortly before the end. Chapter JSON becomes a list of titles and start times, and the
 * earliest late chapter with a credits title wins. Titles and keywords pass through the same word
 * folding, so accents, case and punctuation do not affect the match.
 */
#include "player/creditstiming.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

using namespace std::chrono_literals;

// Holds lower-case letters only, because creditsWords lowers the text before looking them up.
const QHash<char32_t, QString> &foldingTable()
{
    static const QHash<char32_t, QString> table = [] {
        QHash<char32_t, QString> map;
        const auto add = [&map](const char32_t *letters, const char *plain) {
            for (const char32_t *c = letters; *c; ++c)
                map.insert(*c, QString::fromLatin1(plain));
        };
        add(U"àáâãäå", "a");
        add(U"ç", "c");
        add(U"èéêë", "e");
        add(U"ìíîïı", "i");
        add(U"ñ", "n");
        add(U"òóôõöø", "o");
        add(U"ùúûü", "u");
        add(U"ýÿ", "y");
        add(U"ş", "s");
        add(U"ğ", "g");
        add(U"ß", "ss");
        add(U"œ", "oe");
        add(U"æ", "ae");
        return map;
    }();
    return table;
}

// Compared with whole folded words, so entries must be plain lower-case ASCII: "acilis", not
// "açılış". "op" blocks "OP 1" but not "Opera".
const QStringList kExclusions = {
    QStringLiteral("opening"),  QStringLiteral("intro"),     QStringLiteral("op"),       QStringLiteral("acilis"),
    QStringLiteral("baslangic"), QStringLiteral("debut"),    QStringLiteral("ouverture"), QStringLiteral("inicial"),
    QStringLiteral("iniciales"), QStringLiteral("iniziale"), QStringLiteral("iniziali"), QStringLiteral("vorspann"),
    QStringLiteral("mid"),      QStringLiteral("post"),      QStringLiteral("after"),    QStringLiteral("scene"),
    QStringLiteral("sonrasi"),  QStringLiteral("sahne"),     QStringLiteral("sahnesi"),
};

// The keyword phrases as words, in their order of precedence.
const QList<QStringList> &keywordPhrases()
{
    // Folded once, like the titles: "jeneriği" is stored as "jenerigi" and "ED" as "ed".
    static const QList<QStringList> phrases = [] {
        const QStringList texts = {
            QStringLiteral("credits"),    QStringLiteral("end credits"), QStringLiteral("closing credits"),
            QStringLiteral("outro"),      QStringLiteral("ending"),      QStringLiteral("ED"),
            QStringLiteral("jenerik"),    QStringLiteral("son jenerik"), QStringLiteral("jeneriği"),
            QStringLiteral("kapanış"),    QStringLiteral("générique"),   QStringLiteral("abspann"),
            QStringLiteral("créditos"),   QStringLiteral("titoli di coda"),
        };
        QList<QStringList> words;
        for (const QString &text : texts)
            words.append(creditsWords(text));
        return words;
    }();
    return phrases;
}

bool isInteger(const QString &word)
{
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Looks for the run as neighbouring whole words: "end credits" is found in "the end credits", not
// in "end of credits".
bool containsRun(const QStringList &words, const QStringList &run)
{
    if (run.isEmpty() || run.size() > words.size())
        return false;
    for (qsizetype i = 0; i + run.size() <= words.size(); ++i) {
        if (std::equal(run.begin(), run.end(), words.begin() + i))
            return true;
    }
    return false;
}

// A JSON time as seconds: a number as it is, anything else read as text.
std::optional<double> seconds(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

} // namespace

// Converts seconds to whole microseconds, so 1.5 becomes 1500000. The upper limit lies just under
// the largest 64-bit value, which keeps llround from overflowing.
std::optional<MediaTime> chapterStart(double seconds)
{
    // Infinite or huge times have no place on a time line either.
    const double micros = seconds * 1e6;
    if (std::isnan(seconds) || seconds < 0 || !std::isfinite(micros) || micros >= 9.2e18)
        return std::nullopt;
    return MediaTime(std::llround(micros));
}

// Empty text means no chapters and gives an empty list; broken JSON or a non-array gives no value.
// An entry without a usable time is skipped and the rest are kept.
std::optional<QList<MediaChapter>> parseMpvChapterList(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QList<MediaChapter>{};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<MediaChapter> chapters;
    for (const QJsonValue &entry : document.array()) {
        if (!entry.isObject())
            continue;
        const QJsonObject object = entry.toObject();
        const std::optional<double> time = seconds(object.value(QStringLiteral("time")));
        const std::optional<MediaTime> start = time ? chapterStart(*time) : std::nullopt;
        if (!start)
            continue;
        const QJsonValue title = object.value(QStringLiteral("title"));
        chapters.append({title.isString() ? title.toString() : QString(), *start});
    }
    return chapters;
}

// Splits text into folded words: "Générique2" becomes "generique" and "2".
QStringList creditsWords(const QString &text)
{
    const QString lower = text.toLower();
    const QHash<char32_t, QString> &table = foldingTable();
    QString folded;
    folded.reserve(lower.size());
    for (const char32_t c : lower.toUcs4()) {
        // Drops combining accents, so an e followed by a separate accent mark folds like a single
        // é.
        if (c >= 0x300 && c <= 0x36F)
            continue;
        if (const auto it = table.constFind(c); it != table.constEnd())
            folded += *it;
        else
            folded += QString::fromUcs4(&c, 1);
    }
    static const QRegularExpression boundary(QStringLiteral("([a-z])([0-9])|([0-9])([a-z])"));
    // One alternative matches at a time and the other's groups are empty, so "ed2" becomes "ed 2".
    folded.replace(boundary, QStringLiteral("\\1\\3 \\2\\4"));
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    return folded.split(separators, Qt::SkipEmptyParts);
}

bool isCreditsTitle(const QString &title)
{
    const QStringList words = creditsWords(title);
    if (words.isEmpty())
        return false;
    // Exclusions go before keywords, otherwise "Post-Credits Scene" would count as credits.
    for (const QString &word : words) {
        if (kExclusions.contains(word))
            return false;
    }
    for (const QStringList &phrase : keywordPhrases()) {
        if (phrase.size() == 1 && phrase.first().size() <= 2) {
            // A short mark ("ED") only as the whole title, or numbered.
            if (words.first() == phrase.first() && std::all_of(words.begin() + 1, words.end(), isInteger))
                return true;
        } else if (containsRun(words, phrase)) {
            return true;
        }
    }
    return false;
}

// A chapter counts from the last quarter or the last 15 minutes, whichever begins earlier: from
// 1500 s in a 2400 s episode, from 5400 s in a 7200 s film. It must also leave 20 s to play.
std::optional<MediaTime> creditsStart(const QList<MediaChapter> &chapters, MediaTime duration)
{
    if (duration <= 0us)
        return std::nullopt;
    // Sorts a copy, so chapters may come in any order; equal starts keep theirs.
    QList<MediaChapter> sorted = chapters;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MediaChapter &a, const MediaChapter &b) { return a.start < b.start; });
    for (const MediaChapter &chapter : std::as_const(sorted)) {
        const MediaTime start = chapter.start;
        // In doubles: four times a far-off start would not fit.
        const bool nearEnd = double(start.count()) * 4 >= double(duration.count()) * 3 || start >= duration - 900s;
        if (start > 0us && start <= duration - 20s && nearEnd && isCreditsTitle(chapter.title))
            return start;
    }
    return std::nullopt;
}

// A 60 s video without credits triggers at 50 s. A credits start leaves at least 20 s, so either
// way 10 s or more remain.
std::optional<MediaTime> upNextTrigger(MediaTime duration, const QList<MediaChapter> &chapters)
{
    if (duration <= 20s)
        return std::nullopt;
    if (const std::optional<MediaTime> credits = creditsStart(chapters, duration))
        return credits;
    return duration - 10s;
}

} // namespace zelvo
