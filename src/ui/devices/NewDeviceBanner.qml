pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Devices
import Zelvo.Shell

// Home's notice of a new device on the login, while alerts are open: the
// newest alert, how many more, and the ways to dismiss or review them.
Item {
    id: banner
    objectName: "newDeviceBanner"

    readonly property bool shown: list.bannerText !== ""

    implicitHeight: shown ? card.implicitHeight + 16 : 0
    visible: shown
    onShownChanged: if (shown) list.askPermission(true)
    Component.onCompleted: if (shown) list.askPermission(true)

    DevicesList {
        id: list
    }

    Rectangle {
        id: card
        x: 16
        y: 8
        width: banner.width - 32
        implicitHeight: Math.max(texts.implicitHeight, glyph.height) + buttons.height + 32
        height: implicitHeight
        radius: 14
        color: AppPalette.surface
        border.width: 1.5
        border.color: AppPalette.warning
        Accessible.role: Accessible.AlertMessage
        Accessible.name: title.text + ". " + line.text

        KitIcon {
            id: glyph
            x: 16
            y: 14
            name: "warning"
            size: 22
            color: AppPalette.warning
        }
        Column {
            id: texts
            anchors.left: glyph.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: 12
            spacing: 2
            Label {
                id: title
                objectName: "newDeviceTitle"
                width: parent.width
                text: L10n.pick("New Device on Your Account", "Hesabınızda Yeni Cihaz")
                font.weight: Font.Bold
                color: AppPalette.text
            }
            Label {
                id: line
                objectName: "newDeviceText"
                width: parent.width
                text: list.bannerText
                wrapMode: Text.Wrap
                color: AppPalette.textMuted
            }
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            spacing: 8
            ActionButton {
                objectName: "newDeviceDismiss"
                text: L10n.pick("Dismiss", "Kapat")
                enabled: !list.busy
                onClicked: list.dismissAll(ok => {
                    if (!ok && Nav.isMounted(banner) && banner.shown)
                        AppDialogs.toast(banner, L10n.pick("Couldn't reach the server, please try again later",
                                                           "Sunucuya ulaşılamadı, daha sonra tekrar deneyin"), true);
                })
            }
            ActionButton {
                objectName: "newDeviceReview"
                highlighted: true
                text: L10n.pick("Review", "İncele")
                onClicked: Nav.push(banner, "DevicesScreen", {})
            }
        }
    }
}
