pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Settings
import Zelvo.Shell

// The downloads section of the settings page: where new downloads go.
Column {
    id: section

    required property PrivacySettings state
    // The settings page, for the sheet.
    required property Item view

    Header {
        width: section.width
        title: L10n.pick("Downloads", "İndirmeler")
    }
    SettingsRow {
        objectName: "settingsDownloadLocation"
        width: section.width
        title: L10n.pick("Download Location", "İndirme Konumu")
        subtitle: L10n.pick("Choose where new downloads are saved.", "Yeni indirmelerin nereye kaydedileceğini seçin.")
                  + "\n" + section.state.downloadDestLabel
        glyph: "inbox"
        onActivated: SettingsSheets.pickDownloadDestination(section.view, choice => {
            if (choice !== undefined && Nav.isMounted(section.view))
                section.state.chooseDownloadDest(choice);
        })
    }
}
