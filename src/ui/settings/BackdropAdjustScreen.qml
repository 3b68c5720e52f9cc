pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Settings

// Frames the background picture on a preview painted as pages paint it:
// drag to move, pinch, wheel or double-tap to zoom, a slider for the
// darkness. Nothing is stored before "Save". When the page leaves it
// returns whether the framing was saved.
Page {
    id: screen
    objectName: "backdropAdjustScreen"

    property string path
    property bool result: false

    signal returned(bool saved)

    function close(saved: bool): void {
        screen.result = saved;
        screen.StackView.view.pop();
    }

    background: Rectangle {
        color: AppPalette.bg
    }

    BackdropAdjust {
        id: adjust
        path: screen.path
        dark: AppPalette.dark
    }

    BackdropImageLayer {
        id: preview
        objectName: "backdropAdjustPreview"
        anchors.fill: parent
        path: screen.path
        frameX: adjust.frameX
        frameY: adjust.frameY
        frameZoom: adjust.frameZoom
        frameDim: adjust.frameDim
    }

    MouseArea {
        id: area
        objectName: "backdropAdjustArea"
        anchors.fill: parent

        readonly property size viewSize: Qt.size(width, height)
        property point _pressedAt
        property bool _dragging: false

        onPressed: mouse => {
            area._pressedAt = Qt.point(mouse.x, mouse.y);
            area._dragging = false;
        }
        // A drag starts past the platform's distance, as the gesture does.
        onPositionChanged: mouse => {
            const at = Qt.point(mouse.x, mouse.y);
            if (!area._dragging) {
                if (Math.hypot(at.x - area._pressedAt.x, at.y - area._pressedAt.y) < Application.styleHints.startDragDistance)
                    return;
                area._dragging = true;
                adjust.scaleStart(at);
                return;
            }
            adjust.scaleUpdate(at, 1, 1, area.viewSize);
        }
        onClicked: {
            if (!area._dragging)
                adjust.tap();
        }
        onDoubleClicked: mouse => adjust.doubleTap(Qt.point(mouse.x, mouse.y), area.viewSize)
        onWheel: wheel => {
            const dy = wheel.angleDelta.y !== 0 ? wheel.angleDelta.y : wheel.pixelDelta.y;
            adjust.wheel(Qt.point(wheel.x, wheel.y), area.viewSize, dy < 0);
        }

        PinchHandler {
            target: null
            onActiveChanged: {
                if (active)
                    adjust.scaleStart(centroid.position);
            }
            onUpdated: {
                if (active)
                    adjust.scaleUpdate(centroid.position, activeScale, 2, area.viewSize);
            }
        }
    }

    Rectangle {
        id: panel
        objectName: "backdropAdjustPanel"
        width: Math.min(560, screen.width - 24)
        height: panelContent.implicitHeight + 32
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        radius: 14
        color: AppPalette.scrim
        visible: slide.y < 260
        transform: Translate {
            id: slide
            y: adjust.panelShown ? 0 : 260
            Behavior on y {
                NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
            }
        }

        // Presses on the panel never reach the preview.
        MouseArea {
            anchors.fill: parent
            onWheel: wheel => wheel.accepted = true
        }

        ColumnLayout {
            id: panelContent
            x: 16
            y: 16
            width: panel.width - 32
            spacing: 0

            Label {
                objectName: "backdropAdjustHint"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.pick("Drag to move, pinch to zoom in or out, double-tap to zoom. Pages show it exactly like this.",
                                "Tutup çekerek kaydırın, iki parmakla büyütüp küçültün, çift dokunarak yakınlaştırın. Sayfalarda tam böyle görünür.")
                font.pixelSize: 13
                color: AppPalette.onScrim
            }
            Item { Layout.preferredHeight: 8 }
            RowLayout {
                Layout.fillWidth: true
                spacing: 0

                KitIcon {
                    name: "brightness"
                    size: 20
                    color: AppPalette.onScrim
                }
                Item { Layout.preferredWidth: 8 }
                Label {
                    text: L10n.pick("Darkness", "Karartma")
                    font.pixelSize: 13
                    color: AppPalette.onScrim
                }
                Slider {
                    objectName: "backdropDim"
                    Layout.fillWidth: true
                    from: 0.2
                    to: 0.9
                    value: adjust.dimValue
                    Accessible.name: L10n.pick("Darkness", "Karartma")
                    onMoved: adjust.setDim(value)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 0

                Button {
                    objectName: "backdropAdjustReset"
                    flat: true
                    text: L10n.pick("Reset", "Sıfırla")
                    onClicked: adjust.reset()
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "backdropAdjustCancel"
                    flat: true
                    text: L10n.pick("Cancel", "Vazgeç")
                    onClicked: screen.close(false)
                }
                Item { Layout.preferredWidth: 8 }
                Button {
                    objectName: "backdropAdjustSave"
                    highlighted: true
                    text: L10n.pick("Save", "Kaydet")
                    onClicked: {
                        adjust.save(screen);
                        screen.close(true);
                    }
                }
            }
        }
    }

    StackView.onRemoved: screen.returned(screen.result)
}
