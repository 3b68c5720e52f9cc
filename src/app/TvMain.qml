import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Shell
import Zelvo.App

// The television's window; its root view is the shell's TvApp.
Window {
    id: root
    objectName: "zelvoTvRootWindow"
    width: 1920
    height: 1080
    visible: true
    title: "Zelvo Player"
    color: AppTheme.background

    DesktopExitGuard { window: root }

    TvApp {
        anchors.fill: parent
    }
}
