pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Browse
import Zelvo.Downloads

// The download terms, shown before the first download: the four points,
// the full terms in the browser, and a box to tick before "Accept and
// download". A press outside or Escape answers no and stores nothing.
Dialog {
    id: dialog
    objectName: "offlineTermsDialog"

    property bool accepted_: false

    signal answered(bool accepted)

    // Answers at once when the terms were accepted before.
    function start() {
        if (OfflineTerms.accepted()) {
            Qt.callLater(() => dialog.answered(true))
            return
        }
        open()
    }

    modal: true
    focus: true
    anchors.centerIn: parent
    title: L10n.pick("Flight Mode – Please Read", "Uçak Modu – Lütfen Okuyun")
    width: Math.min(560 + leftPadding + rightPadding, (parent ? parent.width : 640) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : 600) - 32)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onClosed: answered(accepted_)

    Column {
        id: body
        width: dialog.availableWidth
        spacing: 8

        ScrollMoreHint {
            width: parent.width
            height: implicitHeight
            maxHeight: Math.max(80, dialog.availableHeight - rest.height - 8)
            list: flick
            Flickable {
                id: flick
                objectName: "offlineTermsScroll"
                anchors.fill: parent
                implicitHeight: terms.implicitHeight
                contentHeight: terms.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Text {
                    id: terms
                    objectName: "offlineTermsText"
                    width: flick.width
                    textFormat: Text.PlainText
                    text: OfflineTerms.bullets()
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    lineHeight: 1.4
                    color: AppPalette.text
                }
            }
        }
        Column {
            id: rest
            width: parent.width
            spacing: 4
            Button {
                objectName: "offlineFullTerms"
                flat: true
                text: L10n.pick("Full terms of use", "Kullanım koşullarının tamamı")
                onClicked: OfflineTerms.openFullTerms(L10n.localeName)
            }
            Row {
                spacing: 8
                width: parent.width
                CheckBox {
                    id: box
                    objectName: "offlineTermsBox"
                    checked: false
                    Accessible.name: agree.text
                }
                Label {
                    id: agree
                    width: parent.width - box.width - 8
                    anchors.verticalCenter: box.verticalCenter
                    text: L10n.pick("I have read this and will download only content I have the rights to.",
                                    "Okudum; yalnız hakkım olan içerikleri indireceğim.")
                    wrapMode: Text.Wrap
                    font.bold: true
                    color: AppPalette.text
                    TapHandler {
                        onTapped: box.toggle()
                    }
                }
            }
        }
    }

    footer: Item {
        implicitWidth: buttons.implicitWidth + 48
        implicitHeight: buttons.implicitHeight + 24
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            spacing: 8
            Button {
                objectName: "offlineTermsCancel"
                flat: true
                text: L10n.pick("Cancel", "Vazgeç")
                onClicked: dialog.close()
            }
            Button {
                objectName: "offlineTermsAccept"
                highlighted: true
                enabled: box.checked
                text: L10n.pick("Accept and download", "Kabul et ve indir")
                onClicked: {
                    OfflineTerms.accept()
                    dialog.accepted_ = true
                    dialog.close()
                }
            }
        }
    }
}
