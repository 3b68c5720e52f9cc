#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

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

// The language hint a catalogue item carries: no LangInfo, or one shared
// with the other items that have the same (most hints repeat, and a pointer
// takes a fifth of the room of the lists inline, for a hundred thousand
// items). Reads as the std::optional<LangInfo> it stands for.
class LangHint {
public:
    LangHint() = default;
    LangHint(std::nullopt_t) {}
    LangHint(LangInfo info)
        : _info(std::make_shared<const LangInfo>(std::move(info)))
    {
    }
    LangHint(const std::optional<LangInfo> &info)
    {
        if (info)
            _info = std::make_shared<const LangInfo>(*info);
    }

    bool has_value() const { return _info != nullptr; }
    explicit operator bool() const { return has_value(); }
    const LangInfo &operator*() const { return *_info; }
    const LangInfo *operator->() const { return _info.get(); }
    operator std::optional<LangInfo>() const
    {
        return _info ? std::optional<LangInfo>(*_info) : std::nullopt;
    }

    friend bool operator==(const LangHint &a, const LangHint &b)
    {
        return a._info == b._info || (a._info && b._info && *a._info == *b._info);
    }
    friend bool operator==(const LangHint &a, std::nullopt_t) { return !a._info; }

private:
    friend class LangHintPool;
    std::shared_ptr<const LangInfo> _info;
};

// Hands out one LangHint per distinct value, so that equal hints share
// their LangInfo. Only the first few distinct values are kept: past them
// a hint is simply not shared.
class LangHintPool {
public:
    LangHint get(std::optional<LangInfo> info);

private:
    std::vector<LangHint> _seen;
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
