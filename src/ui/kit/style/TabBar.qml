import QtQuick
import QtQuick.Templates as T
import Zelvo.Style

T.TabBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    spacing: 0

    contentItem: ListView {
        model: control.contentModel
        currentIndex: control.currentIndex
        spacing: control.spacing
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.AutoFlickIfNeeded
        snapMode: ListView.SnapToItem
        highlightMoveDuration: 200
        highlightRangeMode: ListView.ApplyRange
        preferredHighlightBegin: 48
        preferredHighlightEnd: width - 48
        // The indicator under the current tab.
        highlight: Item {
            z: 2
            Rectangle {
                objectName: "tabIndicator"
                height: 3
                width: parent.width
                y: parent.height - height
                radius: 1.5
                color: StyleTheme.palette.accent
            }
        }
    }

    background: Item {
        implicitHeight: 48
        Rectangle {
            width: parent.width
            height: 1
            y: parent.height - 1
            color: StyleTheme.palette.border
        }
    }
}
