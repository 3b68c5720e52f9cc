import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Player

// The on-demand seek bar: position, slider, duration and the volume. A
// drag moves the preview; its end makes one exact seek.
RowLayout {
    id: row

    required property Item screen

    readonly property real duration: row.screen.seekDuration
    // A key at the focused slider, before the slider's own steps: a
    // handler that accepts it keeps it from the slider.
    signal sliderKeyPressed(var event)
    spacing: 8

    Label {
        objectName: "seekPosition"
        text: PlayerText.clock(row.screen.seekPosition)
        color: PlayerChromePalette.onScrim
        font.pixelSize: 12
        style: Text.Outline
        styleColor: Qt.rgba(0, 0, 0, 0.35)
    }
    Slider {
        id: slider
        objectName: "seekSlider"
        Layout.fillWidth: true
        focusPolicy: Qt.NoFocus
        from: 0
        to: row.duration > 0 ? row.duration : 1
        enabled: row.duration > 0
        value: row.duration > 0 ? Math.max(0, Math.min(row.duration, row.screen.seekPosition)) : 0
        onPressedChanged: {
            if (!enabled)
                return;
            if (pressed)
                row.screen.scrubStart(value);
            else
                row.screen.scrubEnd(value);
        }
        onMoved: if (pressed) row.screen.scrubTo(value)
        Keys.onPressed: event => row.sliderKeyPressed(event)
    }
    Label {
        objectName: "seekDuration"
        text: PlayerText.clock(row.duration)
        color: PlayerChromePalette.onScrim
        font.pixelSize: 12
    }
    VolumeControl {
        screen: row.screen
    }
}
