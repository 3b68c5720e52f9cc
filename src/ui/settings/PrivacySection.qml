pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Settings
import Zelvo.Shell

// The privacy and history section of the settings page: the recently
// watched list, sync, deleting history and ratings, error reports and
// usage statistics.
Column {
    id: section

    required property PrivacySettings state
    // The settings page, for navigation, questions and messages.
    required property Item view

    readonly property string _needsAccount: L10n.pick("Add an IPTV account first.", "Önce bir IPTV hesabı ekleyin.")

    function deleteHistory() {
        const store = section.state.store();
        if (!store)
            return;
        AppDialogs.confirm(section.view, L10n.pick("Delete all watch history?", "Tüm izleme geçmişi silinsin mi?"),
                           L10n.pick("All movies and series will be as if never watched.",
                                     "Tüm film ve diziler hiç izlenmemiş gibi olacak."),
                           L10n.pick("Delete", "Sil"), "", true, yes => {
            if (!yes)
                return;
            section.state.deleteHistory(store);
            if (Nav.isMounted(section.view))
                AppDialogs.toast(section.view, L10n.pick("Watch history deleted", "İzleme geçmişi silindi"), false);
        });
    }

    function deleteRatings(store) {
        AppDialogs.confirm(section.view, L10n.pick("Delete your ratings?", "Puanlarınız silinsin mi?"),
                           L10n.pick("All your star ratings for this IPTV account will be deleted from this device, your other devices and our server.",
                                     "Bu IPTV hesabına ait tüm yıldız puanlarınız bu cihazdan, diğer cihazlarınızdan ve sunucumuzdan silinecek."),
                           L10n.pick("Delete", "Sil"), "", true, yes => {
            if (!yes)
                return;
            section.state.deleteRatings(store);
            if (Nav.isMounted(section.view))
                AppDialogs.toast(section.view, L10n.pick("Your ratings were deleted.", "Puanlarınız silindi."), false);
        });
    }

    Header {
        width: section.width
        title: L10n.text("settingsSectionPrivacy")
    }
    SettingsRow {
        objectName: "settingsRecordHistory"
        width: section.width
        shape: "switch"
        title: L10n.text("recordHistory")
        subtitle: L10n.text("recordHistorySubtitle")
        glyph: "timelapse"
        checked: section.state.recordHistory
        onToggled: on => section.state.setRecordHistory(on)
    }
    SettingsRow {
        objectName: "settingsSync"
        width: section.width
        shape: "switch"
        title: L10n.text("syncFeatureTitle")
        subtitle: section.state.syncSubtitle
        note: section.state.syncStatus
        glyph: "swap_vert"
        switchable: section.state.syncEnabled
        checked: section.state.syncOn
        onToggled: on => section.state.setSync(on)
    }
    SettingsRow {
        objectName: "settingsEditHistory"
        width: section.width
        enabled: section.state.hasStore
        title: L10n.pick("Edit Recently Watched", "Son İzlenenleri Düzenle")
        subtitle: section.state.hasStore ? L10n.pick("Clear selected items or everything", "Seçerek veya tümünü temizle")
                                         : section._needsAccount
        glyph: "timelapse"
        onActivated: Nav.push(section.view, "HistoryScreen", { list: "recent" })
    }
    SettingsRow {
        objectName: "settingsDeleteHistory"
        width: section.width
        enabled: section.state.hasStore
        shape: "action"
        title: L10n.text("deleteAllHistory")
        subtitle: section.state.hasStore ? L10n.pick("Resets everything, including resume points", "Kaldığınız yerler dahil her şey sıfırlanır")
                                         : section._needsAccount
        glyph: "close"
        iconColor: AppPalette.danger
        onActivated: section.deleteHistory()
    }
    SettingsRow {
        id: ratingsRow
        objectName: "settingsDeleteRatings"
        // The store the row was built with.
        property QtObject store: section.state.hasStore ? section.state.store() : null
        visible: store !== null
        width: section.width
        shape: "action"
        title: L10n.pick("Delete My Ratings", "Puanlarımı Sil")
        subtitle: L10n.text("myRatingsPrivacyNote")
        glyph: "favorite"
        onActivated: section.deleteRatings(ratingsRow.store)
    }
    SettingsRow {
        objectName: "settingsCrashReporting"
        width: section.width
        shape: "switch"
        title: L10n.pick("Send Error Reports", "Hata Raporlarını Gönder")
        subtitle: L10n.pick("Crashes and errors are reported anonymously", "Çökme ve hatalar anonim olarak raporlanır")
        glyph: "event_busy"
        checked: section.state.crashReporting
        onToggled: on => section.state.setCrashReporting(on)
    }
    SettingsRow {
        objectName: "settingsUsageAnalytics"
        width: section.width
        shape: "switch"
        title: L10n.text("usageAnalytics")
        subtitle: L10n.text("usageAnalyticsSubtitle")
        glyph: "inbox"
        checked: section.state.usageAnalytics
        onToggled: on => section.state.setUsageAnalytics(on)
    }
}
