import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The two answers, side by side in equal widths, neither one preferred.
Row {
    id: buttons

    signal choice(bool allowed)

    spacing: 12

    Button {
        id: deny
        objectName: "analyticsConsentDeny"
        width: (buttons.width - buttons.spacing) / 2
        text: L10n.pick("Don't Allow", "İzin Verme")
        onClicked: buttons.choice(false)
    }
    Button {
        objectName: "analyticsConsentAllow"
        width: (buttons.width - buttons.spacing) / 2
        text: L10n.pick("Allow", "İzin Ver")
        onClicked: buttons.choice(true)
    }
}
