pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.App
import QtQuick.Controls.Basic

// The desktop application frame: theme, root navigator and the layers every
// page sits in, from the outside in.
ApplicationWindow {
    id: root
    objectName: "zelvoRootWindow"
    width: 1280
    height: 800
    visible: true
    title: "Zelvo Player"
    color: AppTheme.background
    palette.window: AppTheme.background
    palette.windowText: AppTheme.text
    palette.text: AppTheme.text
    palette.base: AppTheme.surface
    palette.button: AppTheme.surface
    palette.buttonText: AppTheme.text
    palette.highlight: AppTheme.accent

    Behavior on color {
        ColorAnimation { duration: AppTheme.changeAnimationMs }
    }

    DesktopKeys {
        window: root
        navigator: stack
        onPopRequested: target => target.pop()
    }

    WindowFullscreenScope {
        anchors.fill: parent

        KeyboardDismisser {
            anchors.fill: parent

            AdultGateLayer {
                anchors.fill: parent

                StackView {
                    id: stack
                    objectName: "rootNavigator"
                    anchors.fill: parent
                    initialItem: AnalyticsConsentGate {
                        delayMs: 2000
                        Shell {}
                    }
                }
            }
        }
    }
}
