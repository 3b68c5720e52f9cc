import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Settings

// A section heading of the settings pages: the title upper-cased by the
// language's rule, small, bold and letter-spaced in the strong accent.
// The screen that declares it sets the space around it.
Item {
    id: header

    property string title
    // "settings", "shortcuts" or "devices".
    property string place: "settings"

    // Left, top, right, bottom.
    readonly property var _space: place === "devices" ? [16, 16, 16, 4]
                                  : place === "shortcuts" ? [16, 20, 16, 6] : [16, 24, 16, 6]

    implicitWidth: label.implicitWidth + _space[0] + _space[2]
    implicitHeight: label.implicitHeight + _space[1] + _space[3]

    Label {
        id: label
        objectName: "settingsHeaderText"
        x: header._space[0]
        y: header._space[1]
        width: header.width - header._space[0] - header._space[2]
        text: SettingsText.upper(header.title)
        elide: Text.ElideRight
        font.pixelSize: 12
        font.weight: Font.Bold
        font.letterSpacing: 0.8
        color: AppPalette.accentStrong
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
