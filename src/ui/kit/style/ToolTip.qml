import QtQuick
import QtQuick.Templates as T
import Zelvo.Style

T.ToolTip {
    id: control

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 4
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    margins: 6
    horizontalPadding: 8
    verticalPadding: 4
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font.pixelSize: StyleTheme.theme.tooltipTextSize
        wrapMode: Text.Wrap
        color: StyleTheme.theme.tooltipText
    }

    background: Rectangle {
        objectName: "toolTipBox"
        radius: StyleTheme.theme.tooltipRadius
        color: StyleTheme.theme.tooltipBackground
    }
}
