import QtQuick
import Zelvo.App

// The player gesture and skip settings.
PlaceholderPage {
    objectName: "shortcutsSettingsScreen"
    title: L10n.pick("Player controls", "Oynatıcı kontrolleri")
}
