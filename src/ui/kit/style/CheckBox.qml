import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import Zelvo.Style

T.CheckBox {
    id: control

    readonly property bool _sel: checkState !== Qt.Unchecked
    readonly property bool _off: !enabled

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 8
    spacing: 12

    indicator: Item {
        implicitWidth: 24
        implicitHeight: 24
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2

        Rectangle {
            // Hover and press halo, behind the box.
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            color: StyleTheme.palette.text
            opacity: control.enabled ? (control.down ? 0.12 : control.hovered ? 0.08 : 0) : 0
        }
        // Fill: unselected, then selected and disabled, then selected.
        // Side: selected (disabled first), then unselected (disabled first).
        Rectangle {
            objectName: "checkBoxBox"
            anchors.centerIn: parent
            width: 18
            height: 18
            radius: 2
            color: !control._sel ? "transparent" : control._off ? StyleTheme.theme.disabledText : StyleTheme.palette.accent
            border.width: 1
            border.color: control._sel ? (control._off ? StyleTheme.theme.disabledText : StyleTheme.palette.accent)
                                       : (control._off ? StyleTheme.palette.border : StyleTheme.palette.outline)

            ColorImage {
                anchors.centerIn: parent
                width: 14
                height: 14
                fillMode: Image.PreserveAspectFit
                color: StyleTheme.palette.onAccent
                source: "qrc:/qt-project.org/imports/QtQuick/Controls/Basic/images/check.png"
                visible: control.checkState === Qt.Checked
            }
            Rectangle {
                anchors.centerIn: parent
                width: 10
                height: 2
                color: StyleTheme.palette.onAccent
                visible: control.checkState === Qt.PartiallyChecked
            }
        }
        Rectangle {
            anchors.centerIn: parent
            width: 18 + 2 * (StyleTheme.theme.focusWidth + 1)
            height: width
            radius: 4
            color: "transparent"
            visible: control.visualFocus
            border.width: StyleTheme.theme.focusWidth
            border.color: StyleTheme.palette.focusRing
        }
    }

    contentItem: CheckLabel {
        textFormat: Text.PlainText
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: control.enabled ? StyleTheme.palette.text : StyleTheme.theme.disabledText
    }
}
