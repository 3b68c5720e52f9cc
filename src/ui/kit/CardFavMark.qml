import QtQuick
import Zelvo.Kit

// The favourite heart of a card: a filled heart of `size` on a scrim
// circle; decorative.
Rectangle {
    objectName: "cardFavorite"

    property real size: 12

    width: size + 6
    height: size + 6
    radius: width / 2
    color: AppPalette.scrim
    Accessible.ignored: true

    KitIcon {
        anchors.centerIn: parent
        name: "favorite"
        size: parent.size
        color: "#fb7185"
    }
}
