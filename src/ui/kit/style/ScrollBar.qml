import QtQuick
import QtQuick.Templates as T
import Zelvo.Style

T.ScrollBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 2
    visible: policy !== T.ScrollBar.AlwaysOff
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height

    contentItem: Rectangle {
        objectName: "scrollThumb"
        implicitWidth: control.interactive ? StyleTheme.theme.scrollBarThickness : 2
        implicitHeight: control.interactive ? StyleTheme.theme.scrollBarThickness : 2
        // Fully rounded ends.
        radius: Math.min(width, height) / 2
        color: StyleTheme.palette.textFaint
        opacity: 0.0

        states: State {
            name: "active"
            when: control.policy === T.ScrollBar.AlwaysOn || (control.active && control.size < 1.0)
            PropertyChanges { control.contentItem.opacity: StyleTheme.theme.scrollThumbOpacity }
        }
        transitions: Transition {
            from: "active"
            SequentialAnimation {
                PauseAnimation { duration: 450 }
                NumberAnimation { target: control.contentItem; duration: 200; property: "opacity"; to: 0.0 }
            }
        }
    }
}
