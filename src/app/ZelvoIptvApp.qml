pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Adult
import Zelvo.Shell
import Zelvo.Settings
import Zelvo.App

// The desktop application frame: theme, root navigator and the layers every
// page sits in, from the outside in.
ApplicationWindow {
    id: root
    objectName: "zelvoRootWindow"
    width: 1280
    height: 800
    visible: true
    title: "Zelvo Player"
    // The canvas; pages over a backdrop are transparent and show it.
    color: AppTheme.background
    // For the controls the application's style leaves to Basic.
    palette.window: AppPalette.bg
    palette.windowText: AppPalette.text
    palette.text: AppPalette.text
    palette.base: AppPalette.surface
    palette.alternateBase: AppPalette.surfaceLow
    palette.button: AppPalette.surface
    palette.buttonText: AppPalette.text
    palette.brightText: AppPalette.onAccent
    palette.highlight: AppPalette.accent
    palette.highlightedText: AppPalette.onAccent
    palette.placeholderText: AppPalette.textFaint
    palette.mid: AppPalette.border
    palette.dark: AppPalette.outline
    palette.light: AppPalette.surfaceHigh
    palette.toolTipBase: AppTheme.tooltipBackground
    palette.toolTipText: AppTheme.tooltipText

    // Every view's colours follow the "theme" setting; AppPalette blends a
    // change over the theme's change animation, in place, so nothing is
    // rebuilt and the navigator keeps its pages.
    Binding {
        target: AppPalette
        property: "variant"
        value: AppTheme.variant
    }

    DesktopKeys {
        id: keys
        window: root
        // Set by the navigator itself: the gate layer builds it from a
        // component, out of this scope's reach.
        onPopRequested: target => target.pop()
    }

    DesktopExitGuard { window: root }

    WindowFullscreenScope {
        anchors.fill: parent

        KeyboardDismisser {
            anchors.fill: parent

            AdultGateLayer {
                anchors.fill: parent

                // With AppTheme.backdrop set, pages, app bars and the rail
                // are transparent (AppTheme.pageBackground) and show the
                // backdrop that each page carries underneath.
                StackView {
                    id: stack
                    objectName: "rootNavigator"
                    anchors.fill: parent
                    Component.onCompleted: keys.navigator = stack

                    BackdropPageTransitions { view: stack }
                    initialItem: AnalyticsConsentGate {
                        delayMs: 2000
                        Shell {}
                    }
                }
            }
        }
    }
}
