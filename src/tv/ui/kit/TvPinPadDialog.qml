pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Tv.Kit

// The PIN pad as a dialog: closes with the accepted PIN, with an empty text
// when "Forgot PIN" removed the PIN through an account, or without a result.
TvDialog {
    id: dialog
    objectName: "tvPinPadDialog"

    property TvPinPadState padState
    property string heading
    property string message

    maxWidth: 560
    // The pad is the card, insets included.
    padding: 0

    TvPinPad {
        focus: true
        width: parent ? parent.width : implicitWidth
        padState: dialog.padState
        title: dialog.heading
        message: dialog.message
        onCancelled: dialog.close()
    }

    Connections {
        target: dialog.padState
        function onAccepted(pin) { dialog.finish(pin) }
        function onDismissed() { dialog.close() }
    }
}
