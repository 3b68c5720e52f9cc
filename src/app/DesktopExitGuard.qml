pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit
import Zelvo.App

// Holds the window's close until the exit handler has answered, and shows
// the handler's confirmation; the handler ends the program after "exit".
// Before the start-up installed the handler, and once the program ends, a
// close goes through: holding it then would only start the steps again.
Item {
    id: guard
    objectName: "desktopExitGuard"

    required property Window window

    visible: false

    Connections {
        target: guard.window

        function onClosing(close) {
            if (!DesktopExit.installed || DesktopExit.ending)
                return
            close.accepted = false
            DesktopExit.requestExit()
        }
    }

    Connections {
        target: DesktopExit

        function onConfirmRequested(title: string, message: string, yes: string, no: string) {
            AppDialogs.confirm(guard.window.contentItem, title, message, yes, no, true,
                               confirmed => DesktopExit.answerConfirm(confirmed === true))
        }
    }

    Component.onCompleted: DesktopExit.attachView(guard)
}
