import QtQuick

// A tap that no control takes puts the on-screen keyboard away.
Item {
    objectName: "keyboardDismisser"

    TapHandler {
        // qmllint disable
        onTapped: Qt.inputMethod.hide()
        // qmllint enable
    }
}
