import QtQuick
import Zelvo.Settings

// The settings page: the Settings section (tab 5), pushed in a narrow
// window. It shows the settings screen and nothing else.
FocusScope {
    id: page
    objectName: "settingsPage"

    SettingsScreen {
        anchors.fill: parent
        page: page
        focus: true
    }
}
