import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import Zelvo.Style

T.MenuItem {
    id: control

    readonly property color foreground: enabled ? StyleTheme.palette.text : StyleTheme.theme.disabledText

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 12
    horizontalPadding: 16
    spacing: 12
    font.pixelSize: 16
    icon.width: 24
    icon.height: 24
    icon.color: enabled ? StyleTheme.palette.textMuted : StyleTheme.theme.disabledText

    contentItem: PlainIconLabel {
        readonly property real arrowPadding: control.subMenu && control.arrow ? control.arrow.width + control.spacing : 0
        readonly property real indicatorPadding: control.checkable && control.indicator ? control.indicator.width + control.spacing : 0
        leftPadding: !control.mirrored ? indicatorPadding : arrowPadding
        rightPadding: control.mirrored ? indicatorPadding : arrowPadding
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        alignment: Qt.AlignLeft
        icon: control.icon
        text: control.text
        font: control.font
        color: control.foreground
    }

    indicator: ColorImage {
        x: control.mirrored ? control.width - width - control.rightPadding : control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        visible: control.checked
        width: 20
        height: 20
        fillMode: Image.PreserveAspectFit
        source: control.checkable ? "qrc:/qt-project.org/imports/QtQuick/Controls/Basic/images/check.png" : ""
        color: control.foreground
    }

    arrow: ColorImage {
        x: control.mirrored ? control.leftPadding : control.width - width - control.rightPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        visible: control.subMenu
        mirror: control.mirrored
        source: control.subMenu ? "qrc:/qt-project.org/imports/QtQuick/Controls/Basic/images/arrow-indicator.png" : ""
        color: control.foreground
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: StyleTheme.theme.buttonHeight
        color: StyleTheme.palette.text
        opacity: control.enabled ? (control.down ? 0.12 : control.highlighted || control.visualFocus ? 0.08 : 0) : 0
    }
}
