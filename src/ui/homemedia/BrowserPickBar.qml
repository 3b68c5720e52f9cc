pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.HomeMedia

// The actions on the picked entries; no Move or Delete on a DLNA server.
Rectangle {
    id: bar

    required property ServerBrowser browser
    required property Item anchor

    color: AppPalette.surface
    implicitHeight: buttons.height + 16

    Row {
        id: buttons
        anchors.centerIn: parent
        spacing: 8

        Button {
            objectName: "pickWatched"
            enabled: bar.browser.pickedCount > 0
            highlighted: true
            text: L10n.pick("Watched", "İzlendi")
            onClicked: bar.browser.markPicked(true, bar.anchor)
        }
        Button {
            objectName: "pickUnwatched"
            enabled: bar.browser.pickedCount > 0
            text: L10n.pick("Unwatched", "İzlenmedi")
            onClicked: bar.browser.markPicked(false, bar.anchor)
        }
        Button {
            objectName: "pickMove"
            visible: bar.browser.canManage
            enabled: bar.browser.pickedCount > 0

            text: L10n.pick("Move", "Taşı")
            onClicked: bar.browser.movePicked(bar.anchor)
        }
        Button {
            objectName: "pickDelete"
            visible: bar.browser.canManage
            enabled: bar.browser.pickedCount > 0

            text: L10n.pick("Delete", "Sil")
            onClicked: AppDialogs.confirm(bar.anchor, L10n.pick("Delete?", "Silinsin mi?"), bar.browser.deleteMessage(),
                                          L10n.pick("Delete", "Sil"), L10n.pick("Cancel", "Vazgeç"), true,
                                          yes => {
                                              if (yes)
                                                  bar.browser.deletePicked(bar.anchor)
                                          })
        }
    }
}
