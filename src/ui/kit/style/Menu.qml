import QtQuick
import QtQuick.Templates as T
import QtQuick.Window
import Zelvo.Style

T.Menu {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    margins: 0
    verticalPadding: 8
    overlap: 1

    delegate: MenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: Window.window ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: control.currentIndex
    }

    background: Item {
        implicitWidth: 200
        implicitHeight: 48
        // A low shadow lifts the menu off a page of the same tone.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: StyleTheme.theme.controlRadius
            color: StyleTheme.palette.shadow
            opacity: 0.3
        }
        Rectangle {
            objectName: "menuBox"
            anchors.fill: parent
            radius: StyleTheme.theme.controlRadius
            color: StyleTheme.palette.surface
        }
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }
    T.Overlay.modeless: Item {}
}
