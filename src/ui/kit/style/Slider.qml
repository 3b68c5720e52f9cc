pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Zelvo.Style

// Ticks and the value bubble show for stepped sliders only.
T.Slider {
    id: control

    readonly property bool _stepped: stepSize > 0 && (to - from) / stepSize <= 50
    readonly property bool _horizontal: orientation === Qt.Horizontal

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitHandleWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitHandleHeight + topPadding + bottomPadding)
    padding: 10
    snapMode: stepSize > 0 ? T.Slider.SnapAlways : T.Slider.NoSnap

    handle: Rectangle {
        objectName: "sliderHandle"
        x: control.leftPadding + (control._horizontal ? control.visualPosition * (control.availableWidth - width)
                                                      : (control.availableWidth - width) / 2)
        y: control.topPadding + (control._horizontal ? (control.availableHeight - height) / 2
                                                     : control.visualPosition * (control.availableHeight - height))
        implicitWidth: 20
        implicitHeight: 20
        radius: 10
        color: control.enabled ? StyleTheme.palette.accent : StyleTheme.theme.disabledText

        Rectangle {
            // The overlay while pressed, hovered or focused.
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            z: -1
            color: StyleTheme.palette.accentSoft
            visible: control.enabled && (control.pressed || control.hovered || control.visualFocus)
        }
        Rectangle {
            visible: control._stepped && control.pressed
            anchors.bottom: parent.top
            anchors.bottomMargin: 8
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(28, bubble.implicitWidth + 12)
            height: 28
            radius: 14
            color: StyleTheme.palette.surfaceHigh
            Text {
                id: bubble
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: Number(control.value.toFixed(2)).toString()
                font.pixelSize: 13
                color: StyleTheme.palette.text
            }
        }
    }

    background: Item {
        x: control.leftPadding + (control._horizontal ? 0 : (control.availableWidth - width) / 2)
        y: control.topPadding + (control._horizontal ? (control.availableHeight - height) / 2 : 0)
        implicitWidth: control._horizontal ? 200 : 4
        implicitHeight: control._horizontal ? 4 : 200
        width: control._horizontal ? control.availableWidth : implicitWidth
        height: control._horizontal ? implicitHeight : control.availableHeight

        Rectangle {
            anchors.fill: parent
            radius: 2
            color: StyleTheme.palette.surfaceHigh
        }
        Rectangle {
            objectName: "sliderActiveTrack"
            x: control._horizontal ? 0 : 0
            y: control._horizontal ? 0 : control.visualPosition * parent.height
            width: control._horizontal ? control.position * parent.width : parent.width
            height: control._horizontal ? parent.height : (1 - control.visualPosition) * parent.height
            radius: 2
            color: control.enabled ? StyleTheme.palette.accent : StyleTheme.theme.disabledText
        }
        Repeater {
            model: control._stepped ? Math.round((control.to - control.from) / control.stepSize) + 1 : 0
            Rectangle {
                required property int index
                readonly property real at: index / Math.max(1, (control.to - control.from) / control.stepSize)
                width: 2
                height: 2
                radius: 1
                x: control._horizontal ? at * (parent.width - width) : (parent.width - width) / 2
                y: control._horizontal ? (parent.height - height) / 2 : (1 - at) * (parent.height - height)
                color: at <= control.position ? StyleTheme.palette.onAccent : StyleTheme.palette.textFaint
            }
        }
    }
}
