#pragma once

#include "data/catalog/catalog.h"
#include "data/jsonfile.h"
#include "data/langinfo.h"
#include "data/settings/appearance.h"
#include "data/settings/backdropframe.h"
#include "data/settings/playershortcuts.h"
#include "data/settings/subtitlestyle.h"

#include <QCborMap>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvo {

// Every setting of both interfaces, in "settings.json" of the support
// folder. Reads go to the map each time (no accessor caches a value) and
// fall back to their default for a value of the wrong kind; every write
// stores, schedules a save 200 ms after the last change and emits changed()
// at once, before the file is written.
//
// The OMDb key is a credential: it lives in secure storage under
// "settings.omdbKey", never in the file; a key found in an older file is
// moved there on load.
class SettingsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(zelvo::AppThemeVariant themeVariant READ themeVariant WRITE setThemeVariant
                   NOTIFY themeVariantChanged)
    Q_PROPERTY(zelvo::AppBackdrop backdrop READ backdrop WRITE setBackdrop NOTIFY backdropChanged)
public:
    static constexpr int kDebounceMs = 200;
    static inline const QString kOmdbSecureKey = QStringLiteral("settings.omdbKey");

    explicit SettingsStore(QString path, QObject *parent = nullptr);

    // The file, then the OMDb key from secure storage.
    QCoro::Task<void> load();
    // The file alone: the OMDb key is read on behind it (secure storage may
    // be slow to answer, or never answer), and the store notifies once it
    // has one.
    QCoro::Task<void> loadFile();
    // Writes now; false when the file could not be written (logged).
    QCoro::Task<bool> flush();
    QCborMap rawValues() const { return _file.data(); }
    // Merges received settings over the stored ones; notifies once.
    void setAll(const QCborMap &values);

    // Accounts and catalogue
    std::optional<QString> lastProfileId() const;
    void setLastProfileId(const std::optional<QString> &id);
    bool autoRefreshOnOpen() const;
    void setAutoRefreshOnOpen(bool on);
    bool mergeChannels() const;
    void setMergeChannels(bool on);
    // Section words: "live", "movie", "series".
    SortMode sortFor(const QString &sectionWord) const;
    void setSort(const QString &sectionWord, SortMode mode);
    int matchFilter(const QString &sectionWord) const;
    void setMatchFilter(const QString &sectionWord, int filter);
    std::optional<Section> homeRecentSection() const;
    void setHomeRecentSection(std::optional<Section> section);

    // Appearance
    AppThemeVariant themeVariant() const;
    void setThemeVariant(AppThemeVariant variant);
    AppBackdrop backdrop() const;
    void setBackdrop(AppBackdrop backdrop);
    std::optional<QString> backdropImage() const;
    void setBackdropImage(const std::optional<QString> &path);
    BackdropFrame backdropFrame() const;
    void setBackdropFrame(const BackdropFrame &frame);
    int gridColumns() const;
    void setGridColumns(int columns);
    bool showPosterTitles() const;
    void setShowPosterTitles(bool on);
    bool sidebarOpen() const;
    void setSidebarOpen(bool open);
    bool focusSearchOnOpen() const;
    void setFocusSearchOnOpen(bool on);

    // Playback and subtitles
    bool autoPlayNext() const;
    void setAutoPlayNext(bool on);
    double playerVolume() const;
    void setPlayerVolume(double volume);
    PlayerShortcuts playerShortcuts() const;
    void setPlayerShortcuts(const PlayerShortcuts &shortcuts);
    bool backgroundAudio() const;
    bool autoPip() const;
    SubtitleStyle subtitleStyle() const;
    void setSubtitleStyle(const SubtitleStyle &style);
    double subtitleScale() const;
    SubtitleStyle setSubtitleScale(double scale);
    QString subtitleEncoding() const;
    void setSubtitleEncoding(const QString &encoding);
    bool autoOnlineSubtitles() const;
    void setAutoOnlineSubtitles(bool on);
    QString onlineSubtitleSource() const;
    void setOnlineSubtitleSource(const QString &source);
    LangPrefs langPrefs() const;
    void setLangPrefs(const LangPrefs &prefs);

    // Privacy, history and services
    bool recordHistory() const;
    void setRecordHistory(bool on);
    bool syncHistory() const;
    void setSyncHistory(bool on);
    bool usageAnalytics() const;
    // via: "first_run", "dialog" or "settings".
    void setUsageAnalytics(bool consent, const QString &via = QStringLiteral("settings"));
    bool usageAnalyticsChosen() const;
    UsageAnalyticsAsk usageAnalyticsAsk() const;
    bool crashReporting() const;
    void setCrashReporting(bool on);
    QString omdbKey() const { return _omdbKey; }
    void setOmdbKey(const QString &key);

    // Adult content
    bool showAdult() const;
    void setShowAdult(bool on);
    bool adultPinSet() const;
    void setAdultPinSet(bool set);
    bool adultPinAtLaunch() const;
    void setAdultPinAtLaunch(bool on);
    bool hideAdultWatched() const;
    void setHideAdultWatched(bool on);

    // Home-network media
    bool showHiddenFiles() const;
    void setShowHiddenFiles(bool on);
    bool homeMediaGrid() const;
    void setHomeMediaGrid(bool on);
    bool homeMediaPostersAuto() const;
    void setHomeMediaPostersAuto(bool on);

    // Multiview
    int multiviewCount() const;
    void setMultiviewCount(int count);
    bool multiviewSetupDone() const;
    void setMultiviewSetupDone(); // the choice, once made, stays made
    int multiviewLayout(int tiles) const;
    void setMultiviewLayout(int tiles, int index);
    std::optional<int> multiviewLayoutPortrait(int tiles) const;
    void setMultiviewLayoutPortrait(int tiles, int index);
    // which: 0, 1 or 2 for the first, second and third divider.
    std::optional<double> multiviewRatio(int tiles, const QString &layout, int which = 0) const;
    void setMultiviewRatio(int tiles, const QString &layout, double ratio, int which = 0);

    // Television
    bool autostartOnBoot() const;
    void setAutostartOnBoot(bool on);
    bool tvMiniPlayer() const;
    void setTvMiniPlayer(bool on);
    int tvMiniSize() const;
    void setTvMiniSize(int percent);
    bool tvTimeShift() const;
    void setTvTimeShift(bool on);
    bool tvLiveCatchUpConfirm() const;
    void setTvLiveCatchUpConfirm(bool on);
    int tvBufferSeconds() const;
    void setTvBufferSeconds(int seconds);
    bool tvRecentAll(Section section) const;
    void setTvRecentAll(Section section, bool on);
    std::optional<QString> tvRecordTarget() const;
    void setTvRecordTarget(const std::optional<QString> &id);
    std::optional<QString> tvDownloadTarget() const;
    void setTvDownloadTarget(const std::optional<QString> &id);
    QStringList tvDiskWarned() const;
    void tvDiskWarn(const QString &diskId);
    std::optional<QCborMap> tvDiskFormatting() const;
    void setTvDiskFormatting(const std::optional<QCborMap> &record);

    // Downloads
    qint64 offlineTermsAcceptedAt() const;
    void setOfflineTermsAcceptedAt(qint64 epochMs);

Q_SIGNALS:
    void changed();
    void themeVariantChanged(zelvo::AppThemeVariant variant);
    void backdropChanged(zelvo::AppBackdrop backdrop);

private:
    // T: bool, qint64, QString or std::optional<QString>.
    template <typename T>
    T _get(const QString &key, T fallback) const;
    double _num(const QString &key, double fallback) const;
    void _set(const QString &key, const QCborValue &value);
    void _refreshAppearance();
    AppThemeVariant _storedTheme() const;
    AppBackdrop _storedBackdrop() const;
    QCoro::Task<void> _moveOmdbKeyFromFile();
    void _storeOmdbKey();
    QCoro::Task<void> _writeOmdbKey();

    JsonFile _file;
    bool _firstRun = false;
    mutable std::optional<AppThemeVariant> _theme;
    mutable std::optional<AppBackdrop> _backdrop;
    QString _omdbKey;
    bool _omdbWriting = false;
    bool _omdbDirty = false;
    std::optional<QCoro::Task<void>> _omdbWrite;
    std::optional<QCoro::Task<void>> _omdbRead;
    // A key was set in this run: a read that ends later does not replace it.
    bool _omdbChosen = false;
    bool _omdbKnown = false; // read from storage, or found absent there
};

} // namespace zelvo
