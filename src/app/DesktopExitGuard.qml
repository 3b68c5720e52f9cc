pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit
import Zelvo.App

// Holds the window's close until the exit handler has answered: it shows
// the handler's confirmation and quits once the handler answers "exit".
// Before the start-up installed the handler, a close goes through.
Item {
    id: guard
    objectName: "desktopExitGuard"

    required property Window window

    visible: false

    Connections {
        target: guard.window

        function onClosing(close) {
            if (!DesktopExit.installed)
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

        function onExitApproved() {
            Qt.quit()
        }
    }

    Component.onCompleted: DesktopExit.attachView(guard)
}
