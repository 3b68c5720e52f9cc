import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Material.impl as MaterialImpl
import Zelvo.Style

// The circular indicator has no track.
T.BusyIndicator {
    id: control

    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    padding: 6

    contentItem: MaterialImpl.BusyIndicatorImpl {
        implicitWidth: 48
        implicitHeight: 48
        color: StyleTheme.palette.accent
        running: control.running
        opacity: control.running ? 1 : 0
        Behavior on opacity { OpacityAnimator { duration: 250 } }
    }
}
