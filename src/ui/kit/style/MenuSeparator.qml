import QtQuick
import QtQuick.Templates as T
import Zelvo.Style

T.MenuSeparator {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    verticalPadding: 8

    contentItem: Rectangle {
        implicitWidth: 188
        implicitHeight: 1
        color: StyleTheme.palette.border
    }
}
