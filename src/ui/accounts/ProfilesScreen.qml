import QtQuick
import Zelvo.Kit

// The list of saved IPTV accounts.
PlaceholderPage {
    objectName: "profilesScreen"
    title: L10n.pick("IPTV accounts", "IPTV hesapları")
}
