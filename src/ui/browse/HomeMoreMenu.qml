pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell

// Home's menu of further actions: refresh the list (with an account open)
// and the account list.
ToolIcon {
    id: more
    objectName: "homeMoreMenu"

    property bool hasAccount: false
    required property CatalogRefresh refresher

    iconName: "more_vert"
    tooltip: L10n.pick("More actions", "Diğer işlemler")
    onClicked: menu.open()

    Menu {
        id: menu
        objectName: "homeMoreMenuPopup"
        y: more.height
        width: Math.max(200, implicitWidth)

        MenuItem {
            objectName: "homeMenuRefresh"
            visible: more.hasAccount
            height: visible ? 48 : 0
            text: L10n.pick("Refresh list", "Listeyi yenile")
            icon.name: "refresh"
            onTriggered: more.refresher.refreshWithConfirm()
        }
        MenuItem {
            objectName: "homeMenuAccounts"
            height: 48
            text: L10n.pick("IPTV Accounts", "IPTV Hesapları")
            icon.name: "switch_account"
            onTriggered: Nav.openAccounts(more)
        }
    }
}
