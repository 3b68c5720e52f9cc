#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <optional>

// The plain texts of the catalogue by getter name, in the order of the text
// table in applocalizations.cpp (a compile-time check holds the two together).
#define ZELVO_APP_TEXTS(X) \
    /* general */ \
    X(tabSettings) X(appearance) X(themeTitle) X(backdropTitle) X(backdropPlain) \
    X(backdropGrain) X(backdropGlow) X(viewAsGrid) X(catalogAddAccount) X(refreshList) \
    X(refreshNow) X(handoffFromPhone) X(devicesTitle) X(devicesSubtitle) \
    X(tvDeviceCode) X(privacyPolicy) \
    /* accounts, lists and history */ \
    X(mergeChannels) X(mergeChannelsSubtitle) X(autoRefreshOnOpen) \
    X(autoRefreshOnOpenSubtitle) X(posterTitles) X(focusSearchOnOpen) \
    X(m3uPublicListNoAccount) X(settingsSectionPrivacy) X(recordHistory) \
    X(recordHistorySubtitle) X(deleteAllHistory) X(syncFeatureTitle) \
    X(syncHistorySubtitle) X(myRatingsClearAll) X(myRatingsPrivacyNote) \
    X(usageAnalytics) X(usageAnalyticsSubtitle) X(omdbTitle) X(omdbOptional) \
    X(omdbKeyLabel) X(omdbSaved) \
    /* adult content */ \
    X(settingsSectionAdult) X(adultShow) X(adultShowSub) X(adultPinSet) \
    X(adultPinSetSub) X(adultPinChange) X(adultPinRemove) X(adultPinOnSub) \
    X(adultPinAtLaunch) X(adultPinAtLaunchSub) X(adultPinAtLaunchNeedsPin) \
    X(hideAdultWatched) X(hideAdultWatchedSub) \
    /* playback and shortcuts */ \
    X(settingsAutoPlayNext) X(settingsAutoPlayNextSub) X(shortcutsTitle) \
    X(shortcutsSkipMaster) X(shortcutsSingleSkip) X(shortcutsHoldEnabled) \
    X(skipSecondsField) X(controlsHideTitle) X(channelInfoTitle) X(channelInfoSub) \
    /* subtitles, languages and home media */ \
    X(subtitleSettingsTitle) X(subtitleEncoding) X(subtitleEncodingHint) \
    X(subtitleStyleTitle) X(subtitleStylePreview) X(subtitleStyleTextColor) \
    X(subtitleStyleBackground) X(subtitleStyleOutline) X(subtitleStyleBold) \
    X(subtitleSizeSmaller) X(subtitleSizeLarger) X(subSvcTitle) X(subSvcSubtitle) \
    X(langSettingsTitle) X(langLockedSubtitle) X(audioWanted) X(audioBlocked) \
    X(subsRequired) X(nativeOk) X(nativeOkSubtitle) X(settingsShowHidden) \
    X(settingsShowHiddenSub) X(postersAutoTitle) X(postersAutoSub) \
    /* downloads */ \
    X(offlineTermsLiability) \
    /* television */ \
    X(tvIptvAccounts) X(tvAccountNoneYet) X(tvAutostartTitle) \
    X(tvAutostartSubtitleNew) X(tvAutostartOn) X(tvAutostartOff) X(tvAutoPlayNextOn) \
    X(tvClearRecent) X(tvShowHiddenOn) X(tvShowHiddenOff) X(tvSyncOn) X(tvSyncOff) \
    X(tvSyncNeedsAccount) X(tvMediaGridSub) X(tvPosterTitlesSub) X(tvFocusSearchSub) \
    X(tvOmdbSave) X(tvLangIntro) X(tvLiveKeysTitle) X(tvLiveKeysSub) X(tvArrowPreset) \
    X(tvFocusPanelOnLive) X(tvShortcutsSkipSub) X(tvShortcutsHoldSub) \
    X(tvControlsHideSub) X(tvMiniPlayer) X(tvMiniPlayerSub) X(tvMiniSize) \
    X(tvTimeShift) X(tvTimeShiftSub) X(tvLiveCatchUpAsk) X(tvLiveCatchUpAskSub)

namespace zelvo {

// The message catalogue. Besides its own getters it tells every other
// place which language is active: texts written at their place of use pick
// Turkish when the active catalogue is the Turkish one.
class AppLocalizations {
public:
    // One id per row of the text table: the plain texts, then the
    // operations' patterns.
    enum class TextId {
#define ZELVO_TEXT_ID(name) name,
        ZELVO_APP_TEXTS(ZELVO_TEXT_ID)
#undef ZELVO_TEXT_ID
        aboutVersion,
        secondsValue,
        stepperIncrease,
        stepperDecrease,
        skipSecondsRange,
        channelCountOne,
        channelCountOther,
        movieCountOne,
        movieCountOther,
        seriesCount,
        listLastUpdated,
        count
    };

    virtual ~AppLocalizations() = default;
    virtual QString localeName() const = 0; // "en" or "tr"
    bool isTurkish() const { return localeName() == QStringLiteral("tr"); }

    // The text of the active language from a pair written at its place of use.
    QString pick(const QString &english, const QString &turkish) const
    {
        return isTurkish() ? turkish : english;
    }

#define ZELVO_TEXT_GETTER(name) \
    QString name() const { return text(TextId::name); }
    ZELVO_APP_TEXTS(ZELVO_TEXT_GETTER)
#undef ZELVO_TEXT_GETTER

    QString aboutVersion(const QString &version) const;   // "Version 1.0.1 (28)"
    QString secondsValue(const QString &value) const;     // "5 s"
    QString stepperIncrease(const QString &label) const;  // the plus button's label
    QString stepperDecrease(const QString &label) const;  // the minus button's label
    QString skipSecondsRange(int min, int max) const;     // "1 to 300 seconds"
    // "1 channel, 2 movies, 0 series" (one form in Turkish).
    QString listCounts(qint64 channels, qint64 movies, qint64 series) const;
    QString listLastUpdated(const QString &time, const QString &counts) const; // "Last updated: <time> • <counts>"

    QString text(TextId id) const;
    // A plain text by its getter name ("tabSettings"); empty for any other
    // name. With keys() this lets a view layer reach every text by name.
    QString text(QStringView key) const;
    // The getter names of all plain texts, in table order.
    static QStringList keys();
};

using L10nPtr = std::shared_ptr<const AppLocalizations>;

// "tr" when the locale's language is Turkish, else "en".
QLocale resolveAppLocale(const std::optional<QLocale> &locale);
// A catalogue for "en" or "tr"; throws std::invalid_argument for others.
L10nPtr lookupAppLocalizations(const QLocale &locale);
// The catalogue of the platform's language, for code outside any view.
L10nPtr deviceL10n();

} // namespace zelvo
