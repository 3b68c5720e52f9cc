import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The audio and subtitle match filter of a browse section: mode 0 all,
// 1 matching, 2 matching or unknown. Active (highlighted like ToolIcon)
// when a filter is on; what a press does belongs to the owner.
AbstractButton {
    id: button
    objectName: "matchFilter"

    property int mode: 0

    readonly property var _labels: [L10n.pick("All", "Tümü"), L10n.pick("Matching", "Uyanlar"),
                                    L10n.pick("Match + Unknown", "Uyan + Bilinmeyen")]
    readonly property var _icons: ["filter_off", "verified", "verified_outline"]
    readonly property int _mode: Math.max(0, Math.min(2, mode))

    implicitWidth: Math.max(48, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 48
    leftPadding: 10
    rightPadding: 10
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    text: _labels[_mode]

    Accessible.role: Accessible.Button
    Accessible.name: ToolTip.text + ": " + text
    ToolTip.visible: hovered
    ToolTip.text: L10n.pick("Audio & subtitle match filter", "Ses ve altyazı uygunluk filtresi")
    ToolTip.delay: 500

    contentItem: Row {
        spacing: 6

        KitIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: button._icons[button._mode]
            size: 20
            color: AppPalette.text
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 14
            font.weight: 600
            color: AppPalette.text
            Accessible.ignored: true
        }
    }

    background: ToolFace {
        control: button
        active: button._mode !== 0
    }
}
