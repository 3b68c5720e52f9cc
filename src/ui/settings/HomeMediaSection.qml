pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Settings
import Zelvo.Shell

// The home media section of the settings page: the servers, and the two
// settings of the home-network browser.
Column {
    id: section

    required property SettingsScreenState state
    required property Item view

    Header {
        width: section.width
        title: L10n.pick("Home Media", "Ev Ağı")
    }
    SettingsRow {
        objectName: "settingsHomeMedia"
        width: section.width
        title: L10n.pick("Home Media", "Ev Ağı")
        subtitle: L10n.pick("Play videos from your NAS, computer or media server (DLNA, WebDAV, FTP, SMB)",
                            "NAS, bilgisayar ya da medya sunucunuzdaki videoları oynatın (DLNA, WebDAV, FTP, SMB)")
        glyph: "lan"
        onActivated: Nav.openHomeMedia(section.view)
    }
    SettingsRow {
        objectName: "settingsShowHidden"
        width: section.width
        shape: "switch"
        title: L10n.text("settingsShowHidden")
        subtitle: L10n.text("settingsShowHiddenSub")
        glyph: "filter_off"
        checked: section.state.showHidden
        onToggled: on => section.state.setShowHidden(on)
    }
    SettingsRow {
        objectName: "settingsPostersAuto"
        width: section.width
        shape: "switch"
        title: L10n.text("postersAutoTitle")
        subtitle: L10n.text("postersAutoSub")
        glyph: "inbox"
        checked: section.state.postersAuto
        onToggled: on => section.state.setPostersAuto(on)
    }
}
