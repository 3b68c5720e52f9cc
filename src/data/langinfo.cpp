/*
 * Guesses or reads which languages a title has in audio and subtitles, and judges them against a
 * LangPrefs. langHintFrom makes a LangInfo from marks in the names; once real tracks are known,
 * langFromTracks makes one from their tags through normalizeLangCode and falls back on the hint
 * where tags are missing or not understood. evaluateLang takes either kind and answers unknown
 * rather than mismatch wherever the info is only a guess that leaves room for doubt. LangHintPool
 * lets equal hints share one LangInfo. The sets are ordered lists, so two infos with the same
 * codes in another order compare as different.
 */
#include "data/langinfo.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>

namespace zelvo {
namespace {

// Keeps a set free of duplicates: a code already there stays at its first place. The search is
// linear, which suits sets of a few codes.
void addCode(LangSet &set, const QString &code)
{
    if (!set.contains(code))
        set.append(code);
}

void addCodes(LangSet &set, const LangSet &codes)
{
    for (const QString &code : codes)
        addCode(set, code);
}

QJsonArray toArray(const LangSet &set)
{
    QJsonArray array;
    for (const QString &code : set)
        array.append(code);
    return array;
}

// Damaged files may hold other values in these lists: such entries are
// skipped and the strings kept, so one bad entry does not lose the rest.
LangSet setFrom(const QJsonValue &value)
{
    LangSet set;
    // A missing key or a value that is no list gives an empty array here, and so an empty set.
    const QJsonArray array = value.toArray();
    for (const QJsonValue &entry : array) {
        if (entry.isString())
            addCode(set, entry.toString());
    }
    return set;
}

// For sets handed in by a caller, which need not have been built through addCode. The first of
// equal codes stays.
LangSet deduplicated(LangSet set)
{
    set.removeDuplicates();
    return set;
}

} // namespace

// fromTracks is left out on purpose of the test: it tells where the languages came from, but names
// none.
bool LangInfo::isEmpty() const
{
    return audio.isEmpty() && audioNot.isEmpty() && subtitles.isEmpty() && !native;
}

QJsonObject LangInfo::toJson() const
{
    return QJsonObject{
        {QStringLiteral("a"), toArray(audio)},
        {QStringLiteral("an"), toArray(audioNot)},
        {QStringLiteral("s"), toArray(subtitles)},
        {QStringLiteral("n"), native},
        {QStringLiteral("x"), fromTracks},
    };
}

// Never fails: a missing key or a value of another type leaves an empty set or false. The keys
// must stay those of toJson, or stored infos lose the field.
LangInfo LangInfo::fromJson(const QJsonObject &json)
{
    LangInfo info;
    info.audio = setFrom(json.value(QLatin1String("a")));
    info.audioNot = setFrom(json.value(QLatin1String("an")));
    info.subtitles = setFrom(json.value(QLatin1String("s")));
    info.native = json.value(QLatin1String("n")).toBool(false);
    info.fromTracks = json.value(QLatin1String("x")).toBool(false);
    return info;
}

// nativeOk alone does not count: with the three sets empty, evaluateLang has nothing to refuse and
// any info it is given matches.
bool LangPrefs::active() const
{
    return !audioWanted.isEmpty() || !audioBlocked.isEmpty() || !subsRequired.isEmpty();
}

// An argument left out keeps the present value, while an empty set that is given clears it, so
// nullopt and an empty LangSet are not the same here.
LangPrefs LangPrefs::copyWith(std::optional<LangSet> audioWanted, std::optional<LangSet> audioBlocked,
                              std::optional<LangSet> subsRequired, std::optional<bool> nativeOk) const
{
    LangPrefs prefs = *this;
    if (audioWanted)
        prefs.audioWanted = deduplicated(*audioWanted);
    if (audioBlocked)
        prefs.audioBlocked = deduplicated(*audioBlocked);
    if (subsRequired)
        prefs.subsRequired = deduplicated(*subsRequired);
    if (nativeOk)
        prefs.nativeOk = *nativeOk;
    return prefs;
}

QJsonObject LangPrefs::toJson() const
{
    return QJsonObject{
        {QStringLiteral("aw"), toArray(audioWanted)},
        {QStringLiteral("ab"), toArray(audioBlocked)},
        {QStringLiteral("sr"), toArray(subsRequired)},
        {QStringLiteral("nat"), nativeOk},
    };
}

LangPrefs LangPrefs::fromJson(const QJsonObject &json)
{
    LangPrefs prefs;
    prefs.audioWanted = setFrom(json.value(QLatin1String("aw")));
    prefs.audioBlocked = setFrom(json.value(QLatin1String("ab")));
    prefs.subsRequired = setFrom(json.value(QLatin1String("sr")));
    // Reads as true when absent, like the default of the struct, whereas the flags of LangInfo
    // read as false.
    prefs.nativeOk = json.value(QLatin1String("nat")).toBool(true);
    return prefs;
}

std::optional<LangInfo> langHintFrom(const QString &title, const QString &categories)
{
    // The inputs are search forms, hence lower case and no Turkish letters.
    static const QRegularExpression dubbedRe(
        QStringLiteral("dublaj|\\bdubbed\\b|\\btr ?dub\\b|\\bdub\\b"));
    // The short marks stand between word boundaries so that they are not found inside other words;
    // altyazi is matched anywhere, so suffixed forms such as altyazili count too.
    static const QRegularExpression subbedRe(
        QStringLiteral("altyazi|\\btr ?sub\\b|\\bsub ?tr\\b|\\bsubbed\\b|\\bvostfr\\b"));
    static const QRegularExpression dualRe(QStringLiteral("\\bdual\\b|cift dil|\\b2 ?dil\\b"));
    static const QRegularExpression multiSubsRe(QStringLiteral("multi ?-?subs?\\b"));
    static const QRegularExpression nativeRe(
        QStringLiteral("\\byerli\\b|\\bturk filmleri\\b|\\bturk dizileri\\b|\\byesilcam\\b"));

    // The bar keeps a match from running across the two texts: a title ending in 2 before a
    // category dil would otherwise read as "2 dil".
    const QString t = title + QLatin1String(" | ") + categories;
    const bool dubbed = dubbedRe.match(t).hasMatch();
    const bool subbed = subbedRe.match(t).hasMatch();
    // A dubbing and a subtitle mark together count like a dual mark: "film dublaj altyazi" gives
    // audio tr and orig, and subtitles tr.
    const bool both = dualRe.match(t).hasMatch() || (dubbed && subbed);
    const bool multiSubs = multiSubsRe.match(t).hasMatch();
    const bool native = nativeRe.match(t).hasMatch();
    if (!dubbed && !subbed && !both && !multiSubs && !native)
        return std::nullopt;

    LangInfo info;
    if (both) {
        // orig is no language code but stands for the original audio, whose language the names do
        // not tell; evaluateLang treats it apart.
        info.audio = {QStringLiteral("tr"), QStringLiteral("orig")};
    } else if (dubbed) {
        info.audio = {QStringLiteral("tr")};
    } else if (subbed) {
        info.audio = {QStringLiteral("orig")};
        info.audioNot = {QStringLiteral("tr")};
    }
    if (subbed)
        addCode(info.subtitles, QStringLiteral("tr"));
    if (multiSubs)
        addCode(info.subtitles, QStringLiteral("multi"));
    if (native)
        addCode(info.audio, QStringLiteral("tr"));
    // A dubbing mark overrules a native one, so that evaluateLang judges the title by its audio
    // instead of accepting it at once.
    info.native = native && !dubbed;
    info.fromTracks = false;
    return info;
}

// Tries a two-letter code first, then the three-letter codes, then the names: tr-TR, tur and
// Turkish all give tr. None means either no tag or one that is not understood; langFromTracks
// treats both alike.
std::optional<QString> normalizeLangCode(const std::optional<QString> &text)
{
    // Some languages have two three-letter codes, such as ger and deu. Both must lead to one short
    // code, as the sets are compared by plain text.
    static const QHash<QString, QString> codes{
        {QStringLiteral("tur"), QStringLiteral("tr")}, {QStringLiteral("eng"), QStringLiteral("en")},
        {QStringLiteral("ger"), QStringLiteral("de")}, {QStringLiteral("deu"), QStringLiteral("de")},
        {QStringLiteral("fre"), QStringLiteral("fr")}, {QStringLiteral("fra"), QStringLiteral("fr")},
        {QStringLiteral("spa"), QStringLiteral("es")}, {QStringLiteral("ita"), QStringLiteral("it")},
        {QStringLiteral("por"), QStringLiteral("pt")}, {QStringLiteral("rus"), QStringLiteral("ru")},
        {QStringLiteral("ara"), QStringLiteral("ar")}, {QStringLiteral("dut"), QStringLiteral("nl")},
        {QStringLiteral("nld"), QStringLiteral("nl")}, {QStringLiteral("pol"), QStringLiteral("pl")},
        {QStringLiteral("jpn"), QStringLiteral("ja")}, {QStringLiteral("kor"), QStringLiteral("ko")},
        {QStringLiteral("chi"), QStringLiteral("zh")}, {QStringLiteral("zho"), QStringLiteral("zh")},
        {QStringLiteral("hin"), QStringLiteral("hi")}, {QStringLiteral("per"), QStringLiteral("fa")},
        {QStringLiteral("fas"), QStringLiteral("fa")}, {QStringLiteral("kur"), QStringLiteral("ku")},
        {QStringLiteral("aze"), QStringLiteral("az")}, {QStringLiteral("gre"), QStringLiteral("el")},
        {QStringLiteral("ell"), QStringLiteral("el")}, {QStringLiteral("swe"), QStringLiteral("sv")},
    };
    // The lookup lowers the case but keeps accents, hence the two spellings turkce and türkçe.
    static const QHash<QString, QString> names{
        {QStringLiteral("turkish"), QStringLiteral("tr")},
        {QStringLiteral("turkce"), QStringLiteral("tr")},
        {QStringLiteral("türkçe"), QStringLiteral("tr")},
        {QStringLiteral("english"), QStringLiteral("en")},
        {QStringLiteral("german"), QStringLiteral("de")},
        {QStringLiteral("french"), QStringLiteral("fr")},
        {QStringLiteral("spanish"), QStringLiteral("es")},
        {QStringLiteral("italian"), QStringLiteral("it")},
        {QStringLiteral("russian"), QStringLiteral("ru")},
        {QStringLiteral("arabic"), QStringLiteral("ar")},
        {QStringLiteral("japanese"), QStringLiteral("ja")},
        {QStringLiteral("korean"), QStringLiteral("ko")},
    };

    if (!text)
        return std::nullopt;
    const QString lower = text->trimmed().toLower();
    if (lower.isEmpty() || lower == u"und" || lower == u"unknown")
        return std::nullopt;
    // Only what stands before the first - or _ is kept, which drops regions and scripts: pt-BR
    // gives pt, zh_Hant gives zh. Without either sign the whole text stays.
    qsizetype cut = lower.size();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        if (lower[i] == u'-' || lower[i] == u'_') {
            cut = i;
            break;
        }
    }
    const QString part = lower.left(cut);
    // Two characters pass as a code without a lookup, so languages that the tables lack still get
    // through.
    if (part.size() == 2)
        return part;
    if (const auto it = codes.constFind(part); it != codes.cend())
        return *it;
    if (const auto it = names.constFind(part); it != names.cend())
        return *it;
    return std::nullopt;
}

LangInfo langFromTracks(const QList<std::optional<QString>> &audioLanguages,
                        const QList<std::optional<QString>> &subtitleLanguages,
                        const std::optional<LangInfo> &hint)
{
    LangSet audio;
    LangSet subtitles;
    // One flag for both lists: a single tag not understood, on an audio or a subtitle track, makes
    // the whole result provisional. With audio tur and one untagged track, subtitles eng and a
    // hint of subtitles tr, the result is audio tr, subtitles en and tr, and fromTracks false.
    bool unrecognised = false;
    for (const auto &language : audioLanguages) {
        if (const auto code = normalizeLangCode(language))
            addCode(audio, *code);
        else
            unrecognised = true;
    }
    for (const auto &language : subtitleLanguages) {
        if (const auto code = normalizeLangCode(language))
            addCode(subtitles, *code);
        else
            unrecognised = true;
    }

    LangInfo info;
    // One understood audio tag is enough to replace the hint's audio, and audioNot then stays
    // empty. The two are taken from the hint together or not at all.
    if (!audio.isEmpty()) {
        info.audio = audio;
    } else if (hint) {
        info.audio = hint->audio;
        info.audioNot = hint->audioNot;
    }
    info.subtitles = subtitles;
    // The track that could not be named may be the one the hint speaks of. When every tag is
    // understood the hint's subtitles are dropped.
    if (unrecognised && hint)
        addCodes(info.subtitles, hint->subtitles);
    info.native = hint && hint->native;
    // evaluateLang takes a subtitle language missing here as proof that there is none, so this
    // must stay false while any tag is in doubt.
    info.fromTracks = !unrecognised && !audio.isEmpty();
    return info;
}

// Judges audio and subtitles apart, then joins them: one mismatch decides, a match needs both, and
// the rest is unknown. No info is unknown even when no preference is set.
LangMatch evaluateLang(const std::optional<LangInfo> &info, const LangPrefs &prefs)
{
    if (!info)
        return LangMatch::unknown;
    // Comes before both checks, so an accepted native title passes even without the required
    // subtitles.
    if (info->native && prefs.nativeOk)
        return LangMatch::match;

    LangMatch audio = LangMatch::match;
    if (!prefs.audioWanted.isEmpty() || !prefs.audioBlocked.isEmpty()) {
        if (!info->audio.isEmpty()) {
            bool fits = false;
            bool undecided = false;
            for (const QString &code : info->audio) {
                // With only blocked codes set, orig passes; against wanted codes it cannot be
                // decided. Audio tr and orig is thus a match when tr is blocked, but unknown when
                // en is wanted.
                if (code == u"orig") {
                    if (prefs.audioWanted.isEmpty())
                        fits = true;
                    else
                        undecided = true;
                } else if (!prefs.audioBlocked.contains(code)
                           && (prefs.audioWanted.isEmpty() || prefs.audioWanted.contains(code))) {
                    fits = true;
                }
            }
            // One fitting track is enough whatever the others are. A mismatch needs every code to
            // be a named language that was refused.
            audio = fits ? LangMatch::match : undecided ? LangMatch::unknown : LangMatch::mismatch;
        } else if (prefs.audioWanted.isEmpty()) {
            // No audio is known, but audioNot can still rule out each blocked code. The blocked
            // set is not empty in this branch, so all_of never holds for want of codes.
            const bool allRefused = std::all_of(
                prefs.audioBlocked.cbegin(), prefs.audioBlocked.cend(),
                [&](const QString &code) { return info->audioNot.contains(code); });
            audio = allRefused ? LangMatch::match : LangMatch::unknown;
        } else {
            audio = LangMatch::unknown;
        }
    }

    LangMatch subs = LangMatch::match;
    if (!prefs.subsRequired.isEmpty()) {
        const bool shared = std::any_of(info->subtitles.cbegin(), info->subtitles.cend(),
                                        [&](const QString &code) { return prefs.subsRequired.contains(code); });
        // Any one of the required languages will do. When none is there, only info from tracks is
        // a mismatch, as names may simply not mention subtitles.
        subs = shared ? LangMatch::match : info->fromTracks ? LangMatch::mismatch : LangMatch::unknown;
    }

    if (audio == LangMatch::mismatch || subs == LangMatch::mismatch)
        return LangMatch::mismatch;
    if (audio == LangMatch::match && subs == LangMatch::match)
        return LangMatch::match;
    return LangMatch::unknown;
}

LangHint LangHintPool::get(std::optional<LangInfo> info)
{
    if (!info)
        return {};
    for (const LangHint &seen : _seen) {
        // Compared by value, not by pointer. The dereference needs no check because only hints
        // made from a LangInfo enter the list.
        if (*seen._info == *info)
            return seen;
    }
    LangHint made(std::move(*info));
    // Distinct hints are a few combinations of languages: a short list
    // searched in order is enough, and bounded.
    if (_seen.size() < 64)
        _seen.push_back(made);
    return made;
}

} // namespace zelvo
