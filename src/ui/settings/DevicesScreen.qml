import QtQuick
import Zelvo.Kit

// The devices on the same IPTV login.
PlaceholderPage {
    objectName: "devicesScreen"
    title: L10n.pick("Devices", "Cihazlar")
}
