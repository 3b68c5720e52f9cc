import QtQuick
import Zelvo.Kit

// The player gesture and skip settings.
PlaceholderPage {
    objectName: "shortcutsSettingsScreen"
    title: L10n.pick("Player controls", "Oynatıcı kontrolleri")
}
