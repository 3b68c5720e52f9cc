import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import QtQuick.Controls.Material.impl as MaterialImpl
import Zelvo.Style

// One button in six looks. The stock flags pick the first four:
// highlighted is filled, flat is a text button, an icon without text is an
// icon button, any other is outlined. "chip" (checkable, for filters) and
// "segment" (one part of a segmented control) are set by name.
T.Button {
    id: control

    property string kind: text === "" && (icon.name !== "" || icon.source.toString() !== "")
                          ? "icon" : highlighted ? "filled" : flat ? "text" : "outlined"
    // For segments: "first", "middle", "last" or "only" (rounded both ends).
    property string segmentPosition: "only"

    readonly property bool _off: !enabled
    readonly property bool _sel: checked
    readonly property bool _focused: visualFocus
    readonly property bool _chip: kind === "chip"
    readonly property bool _segment: kind === "segment"

    readonly property color foreground: {
        switch (kind) {
        case "filled": return _off ? StyleTheme.theme.disabledText : StyleTheme.palette.onAccent
        case "text": return _off ? StyleTheme.theme.disabledText : StyleTheme.palette.accentStrong
        case "chip": return _off ? StyleTheme.theme.disabledText : StyleTheme.palette.text
        case "segment": return _off ? StyleTheme.theme.disabledText : _sel ? StyleTheme.palette.text : StyleTheme.palette.textMuted
        default: return _off ? StyleTheme.theme.disabledText : StyleTheme.palette.text
        }
    }
    readonly property color fill: {
        switch (kind) {
        case "filled": return _off ? StyleTheme.theme.disabledFill : StyleTheme.palette.accent
        case "chip": return _off ? StyleTheme.theme.disabledFill : _sel ? StyleTheme.palette.accentContainer : StyleTheme.palette.surface
        case "segment": return _sel ? StyleTheme.palette.accentContainer : "transparent"
        default: return "transparent"
        }
    }
    // Outlined, chips and segments: focused, then their own states. Filled,
    // text and icon buttons draw the focus outline only.
    readonly property color sideColour: {
        switch (kind) {
        case "outlined": return _focused ? StyleTheme.palette.focusRing : _off ? StyleTheme.palette.border : StyleTheme.palette.outline
        case "chip": return _focused ? StyleTheme.palette.focusRing : _sel ? StyleTheme.palette.accent : StyleTheme.palette.border
        case "segment": return _focused ? StyleTheme.palette.focusRing : StyleTheme.palette.outline
        default: return _focused ? StyleTheme.palette.focusRing : "transparent"
        }
    }
    readonly property real sideWidth: {
        switch (kind) {
        case "outlined": return _focused ? StyleTheme.theme.focusWidth : 1
        case "chip": return _focused ? StyleTheme.theme.focusWidth : _sel ? StyleTheme.theme.indicatorSide : 1
        case "segment": return _focused ? StyleTheme.theme.focusWidth : 1
        default: return _focused ? StyleTheme.theme.focusWidth : 0
        }
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    // Chips and segments sit inside the 48-pixel touch height.
    topInset: _chip ? (StyleTheme.theme.buttonHeight - 32) / 2 : 0
    bottomInset: topInset
    padding: kind === "icon" ? 8 : 10
    horizontalPadding: kind === "icon" ? 8 : _chip ? 12 : kind === "text" ? 12 : 20
    spacing: 8
    font.pixelSize: 14
    font.weight: kind === "outlined" || kind === "segment" ? Font.Medium : Font.DemiBold
    focusPolicy: Qt.StrongFocus

    icon.width: _chip ? StyleTheme.theme.chipIconSize : 20
    icon.height: _chip ? StyleTheme.theme.chipIconSize : 20
    icon.color: foreground

    contentItem: Item {
        implicitWidth: label.implicitWidth + (mark.visible ? mark.width + control.spacing : 0)
        implicitHeight: label.implicitHeight

        ColorImage {
            id: mark
            visible: control._chip && control._sel
            width: StyleTheme.theme.chipIconSize
            height: StyleTheme.theme.chipIconSize
            anchors.verticalCenter: parent.verticalCenter
            color: StyleTheme.palette.text
            source: "qrc:/qt-project.org/imports/QtQuick/Controls/Basic/images/check.png"
            fillMode: Image.PreserveAspectFit
        }
        PlainIconLabel {
            id: label
            x: mark.visible ? mark.width + control.spacing : 0
            width: parent.width - x
            height: parent.height
            spacing: control.spacing
            mirrored: control.mirrored
            display: control.display
            icon: control.icon
            text: control.text
            font: control.font
            color: control.foreground
        }
    }

    background: Item {
        implicitWidth: control.kind === "icon" ? 40 : 64
        implicitHeight: control._chip ? 32 : control.kind === "icon" ? 40 : StyleTheme.theme.buttonHeight

        readonly property real radius: control.kind === "icon" || control._segment ? height / 2
                                       : control._chip ? StyleTheme.theme.chipRadius : StyleTheme.theme.controlRadius
        readonly property string position: control._segment ? control.segmentPosition : "only"

        // Segments are one stadium cut into parts: each part shows its
        // share of the rounded shape and a divider on its leading side.
        Item {
            anchors.fill: parent
            clip: parent.position !== "only"

            Rectangle {
                objectName: "buttonShape"
                readonly property real cut: parent.parent.radius
                readonly property string position: parent.parent.position
                x: position === "middle" || position === "last" ? -cut : 0
                width: parent.width + (position === "middle" ? 2 * cut
                                       : position === "only" ? 0 : cut)
                height: parent.height
                radius: parent.parent.radius
                color: control.fill
                border.color: control.sideColour
                border.width: control.sideWidth
            }
        }
        Rectangle {
            visible: parent.position === "middle" || parent.position === "last"
            width: 1
            height: parent.height
            color: control.sideColour
        }
        MaterialImpl.Ripple {
            anchors.fill: parent
            anchors.margins: control.sideWidth
            clipRadius: Math.max(0, parent.radius - control.sideWidth)
            pressed: control.pressed
            anchor: control
            active: control.enabled && (control.down || control.hovered)
            color: Qt.rgba(control.foreground.r, control.foreground.g, control.foreground.b, 0.12)
        }
    }
}
