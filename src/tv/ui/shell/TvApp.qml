import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Tv.Kit
import Zelvo.Tv.Shell

// The television's root view: the theme in standard density over the
// page backdrop, and the layers every page sits in, from the outside in:
// the adult launch gate (with the message bar under its page), the mini
// window, the new-device alert, the disk-format offer and the root
// navigator, whose first page is the consent gate over the home page. The
// layers come by name from the page table. A Back key that no page or
// control took ends here.
FocusScope {
    id: app
    objectName: "tvApp"
    focus: true

    Binding {
        target: AppTheme
        property: "compact"
        value: false
    }
    Binding {
        target: AppPalette
        property: "variant"
        value: AppTheme.variant
    }

    Keys.onPressed: event => {
        if (TvKeys.isBack(event.key, DialogsHost.isEditable(app.Window.activeFocusItem)))
            event.accepted = TvNav.backAtRoot(app);
    }

    PageBackdrop {}

    TvAdultGateLayer {
        anchors.fill: parent
        focus: true
        underGate: TvMessageBar {
            anchors.fill: parent
        }

        TvLayerSlot {
            name: "TvMiniPlayerLayer"

            TvLayerSlot {
                name: "TvDeviceAlertHost"

                TvLayerSlot {
                    name: "TvDiskFormatHost"

                    StackView {
                        id: navigator
                        objectName: "tvRootNavigator"
                        focus: true
                        initialItem: TvAnalyticsConsentGate {
                            delayMs: 2000
                        }
                        Component.onCompleted: TvNav.rootNavigator = navigator
                        Component.onDestruction: {
                            if (TvNav.rootNavigator === navigator)
                                TvNav.rootNavigator = null;
                        }
                    }
                }
            }
        }
    }
}
