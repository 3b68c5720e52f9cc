#pragma once

#include "data/langinfo.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zelvo {

// What an internet subtitle search looks for.
struct SubtitleQuery {
    QString title;
    std::optional<QString> originalTitle;
    std::optional<int> year;
    std::optional<int> season;
    std::optional<int> episode;
    std::optional<qint64> tmdbId;
    QStringList languages; // wanted, best first
    bool operator==(const SubtitleQuery &) const = default;
};

// A subtitle file downloaded from a subtitle service.
struct FetchedSubtitle {
    QString fileName;
    QByteArray bytes;
    QString language;
    QString provider; // "opensubtitles" or "subsource"
};

// The internet subtitle services as the player sees them. The services
// themselves live in a later layer that installs itself here; until then
// the inert stand-in has no keys and finds nothing.
class SubtitleServices {
public:
    virtual ~SubtitleServices() = default;

    // Reads the stored credentials; once per run is enough.
    virtual QCoro::Task<void> load() = 0;
    // The key the user entered for OpenSubtitles, and the SubSource key.
    virtual QString ownOpenSubtitlesKey() const = 0;
    virtual QString subSourceKey() const = 0;
    // The cached subtitle of the query, else the first of the top wanted
    // results that downloads; none when nothing was found.
    virtual QCoro::Task<std::optional<FetchedSubtitle>> autoFind(SubtitleQuery query) = 0;

    // At least one service can be used: an OpenSubtitles key (the user's
    // or the one given at build time) or a SubSource key.
    bool any() const;

    static SubtitleServices &instance();
    // Installs the services (start-up) or a fake (tests); none goes back to
    // the inert one.
    static void setInstance(std::unique_ptr<SubtitleServices> services);
};

// The OpenSubtitles key given at build time (ZELVO_OPENSUBTITLES_KEY);
// empty unless the builder configured one: no key ships in the source.
QString builtInOpenSubtitlesKey();

// The subtitle languages of the preferences, else the application
// language; Turkish first, no duplicates.
QStringList wantedSubtitleLanguages(const LangPrefs &prefs, const QString &appLanguage);

// The first year from 1900 to 2099 standing between brackets, spaces or
// dots (or at an end) of the text.
std::optional<int> yearIn(const QString &text);

} // namespace zelvo
