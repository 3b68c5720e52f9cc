pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Settings

// The consent asked on a later start. Only an answer closes it: neither
// a press outside nor Escape does.
Dialog {
    id: dialog
    objectName: "analyticsConsentDialog"

    signal answered(bool allowed)

    readonly property real _boxWidth: Math.min(480, (parent ? parent.width : 528) - 96)

    modal: true
    focus: true
    anchors.centerIn: parent
    closePolicy: Popup.NoAutoClose
    title: L10n.pick("Help us improve the app", "Uygulamayı birlikte geliştirelim")

    Flickable {
        implicitWidth: dialog._boxWidth
        implicitHeight: Math.min(block.implicitHeight, (dialog.parent ? dialog.parent.height : 600) * 0.5)
        contentHeight: block.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        AnalyticsConsentBlock {
            id: block
            width: dialog._boxWidth
            withHeading: false
        }
    }

    footer: Item {
        implicitWidth: dialog._boxWidth + 48
        implicitHeight: answers.implicitHeight + 24

        AnalyticsConsentButtons {
            id: answers
            x: 24
            width: dialog._boxWidth
            onChoice: allowed => {
                dialog.answered(allowed);
                dialog.close();
            }
        }
    }
}
