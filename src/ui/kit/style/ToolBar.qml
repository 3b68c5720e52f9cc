import QtQuick
import QtQuick.Templates as T
import Zelvo.Style

// The app bar: transparent over a page backdrop.
T.ToolBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    font.pixelSize: StyleTheme.theme.appBarTitleSize
    font.weight: Font.Bold

    background: Rectangle {
        implicitHeight: 56
        color: StyleTheme.theme.appBarBackground
    }
}
