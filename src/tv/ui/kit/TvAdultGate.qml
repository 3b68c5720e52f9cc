pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// The launch lock page: the logo and the PIN pad, centred on the page
// colour within the safe area, scrolling when the window is short. It goes
// away when the lock lifts its gate; it never closes itself.
TvRoute {
    id: gate
    objectName: "tvAdultGate"

    readonly property real f: TvScale.factor

    TvSurface.color: AppPalette.bg

    Rectangle {
        anchors.fill: parent
        color: AppPalette.bg
    }

    // Nothing under the gate is reachable by the pointer.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.leftMargin: TvSafeArea.left * gate.f
        anchors.rightMargin: TvSafeArea.right * gate.f
        anchors.topMargin: TvSafeArea.top * gate.f
        anchors.bottomMargin: TvSafeArea.bottom * gate.f
        contentWidth: width
        contentHeight: Math.max(height, body.height)
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            width: pad.width
            x: (scroller.width - width) / 2
            y: Math.max(0, (scroller.height - height) / 2)

            AppLogo {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 72 * gate.f
                wordmark: false
            }
            Item {
                width: 1
                height: 12 * gate.f
            }
            TvPinPad {
                id: pad
                focus: true
                width: Math.min(implicitWidth, scroller.width)
                title: "PIN"
                message: L10n.pick("Enter the PIN to open Zelvo Player.", "Zelvo Player'ı açmak için PIN'i girin.")
                padState: TvPinPadState {
                    checksStoredPin: true
                    isGate: true
                    Component.onCompleted: checkStoredPin(true)
                }
            }
        }
    }
}
