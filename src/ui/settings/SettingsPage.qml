import QtQuick
import Zelvo.Kit

// The settings page: the Settings section (tab 5), pushed in a narrow window.
PlaceholderPage {
    objectName: "settingsPage"
    title: L10n.pick("Settings", "Ayarlar")
}
