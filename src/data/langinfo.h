#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvo {

// Sets of language codes keep insertion order (their JSON lists do too).
using LangSet = QStringList;

// A title's audio and subtitle languages: guessed from names, or read from
// the real tracks once played.
struct LangInfo {
    LangSet audio;      // "a"
    LangSet audioNot;   // "an"
    LangSet subtitles;  // "s"
    bool native = false;      // "n"
    bool fromTracks = false;  // "x"

    bool isEmpty() const;
    QJsonObject toJson() const;
    static LangInfo fromJson(const QJsonObject &json);
    bool operator==(const LangInfo &) const = default;
};

struct LangPrefs {
    LangSet audioWanted;   // "aw"
    LangSet audioBlocked;  // "ab"
    LangSet subsRequired;  // "sr"
    bool nativeOk = true;  // "nat"

    bool active() const;
    LangPrefs copyWith(std::optional<LangSet> audioWanted = {},
                       std::optional<LangSet> audioBlocked = {},
                       std::optional<LangSet> subsRequired = {},
                       std::optional<bool> nativeOk = {}) const;
    QJsonObject toJson() const;
    static LangPrefs fromJson(const QJsonObject &json);
    bool operator==(const LangPrefs &) const = default;
};

enum class LangMatch { match, unknown, mismatch };

// title and categories are search forms (normalizeForSearch).
std::optional<LangInfo> langHintFrom(const QString &title, const QString &categories);
LangInfo langFromTracks(const QList<std::optional<QString>> &audioLanguages,
                        const QList<std::optional<QString>> &subtitleLanguages,
                        const std::optional<LangInfo> &hint);
std::optional<QString> normalizeLangCode(const std::optional<QString> &text);
LangMatch evaluateLang(const std::optional<LangInfo> &info, const LangPrefs &prefs);

} // namespace zelvo
