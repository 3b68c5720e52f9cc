pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Adult

// The PIN dialog as a modal popup; a press outside it or Escape dismisses
// it, which counts as not passed. It opens itself once made.
Popup {
    id: popup
    objectName: "adultPinPopup"

    property string prompt
    property bool unlock: true
    property bool _passed: false

    signal answered(var value)

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    padding: 0
    background: null

    contentItem: AdultPinPanel {
        prompt: popup.prompt
        unlock: popup.unlock
        onAnswered: passed => {
            popup._passed = passed;
            popup.close();
        }
    }

    // A popup's focus counts only while the window's root holds focus; a
    // page may have dropped it (the player does on entry), which would
    // leave the field deaf until clicked. The dialog claims the keys itself.
    Component.onCompleted: {
        open();
        forceActiveFocus();
    }
    onClosed: answered(_passed)
}
