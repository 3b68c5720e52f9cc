// Not bound: a Loader cannot create a bound component (Qt 6.4).
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// A live channel in a grid or row: its logo on a dark box above a strip of
// two lines for the name, a badge with the number of qualities when the
// channel offers several. The card fills the box its parent gives it.
CardFrame {
    id: card
    objectName: "channelCard"

    // ItemCards.card() of a channel.
    property var channel: ({})
    // Decode width of the logo.
    property real imageWidth: 0
    property bool favorite: false
    // NetImage.holdPicture of the picture.
    property bool holdPicture: true

    readonly property bool hasBadge: (channel.qualities ?? 0) >= 2
    readonly property int nameHeight: ItemCards.nameHeight(ItemCards.textScale)

    label: channel.label ?? ""

    Item {
        id: logoArea
        objectName: "channelLogoArea"
        x: 4
        y: 4
        width: card.width - 8
        height: Math.max(0, card.height - 4 - nameStrip.height)

        readonly property rect box: ItemCards.logoBox(width, height, card.hasBadge)
        readonly property rect badge: ItemCards.badgeRect(width, height)

        Rectangle {
            anchors.fill: parent
            radius: 6
            color: AppPalette.logoBackdrop
        }

        NetImage {
            objectName: "channelLogo"
            x: logoArea.box.x
            y: logoArea.box.y
            width: logoArea.box.width
            height: logoArea.box.height
            url: card.channel.logo ?? ""
            decodeWidth: card.imageWidth
            holdPicture: card.holdPicture
            fit: Image.PreserveAspectFit
            placeholder: Component {
                Text {
                    textFormat: Text.PlainText
                    objectName: "channelInitials"
                    text: card.channel.initials ?? ""
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 1
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: "#94a3b8"
                    Accessible.ignored: true
                }
            }
        }

        Rectangle {
            objectName: "channelQualities"
            visible: card.hasBadge
            x: logoArea.badge.x
            y: logoArea.badge.y
            width: logoArea.badge.width
            height: logoArea.badge.height
            radius: 4
            color: AppPalette.scrim
            Accessible.ignored: true

            // Hover only: the card's own tap and long press stay the card's.
            HoverHandler {
                id: badgeHover
            }
            ToolTip.visible: badgeHover.hovered
            ToolTip.text: card.channel.qualitiesText ?? ""

            Row {
                anchors.centerIn: parent
                spacing: 2
                scale: Math.min(1, (parent.width - 7) / Math.max(1, implicitWidth),
                                (parent.height - 2) / Math.max(1, implicitHeight))

                KitIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "layers"
                    size: 12
                    color: AppPalette.onScrim
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.channel.qualities ?? ""
                    font.pixelSize: 11
                    font.weight: 600
                    lineHeight: 1.1
                    color: AppPalette.onScrim
                }
            }
        }
    }

    Item {
        id: nameStrip
        y: card.height - height
        width: card.width
        height: card.nameHeight + 10

        Text {
            textFormat: Text.PlainText
            objectName: "channelName"
            x: 6
            y: 4
            width: parent.width - 12
            height: card.nameHeight
            text: card.channel.displayName ?? ""
            font.pixelSize: 11
            font.weight: Font.Medium
            lineHeightMode: Text.FixedHeight
            lineHeight: 11 * 1.15 * ItemCards.textScale
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: AppPalette.text
            Accessible.ignored: true
        }
    }

    CardFavMark {
        x: 7
        y: 7
        size: 12
        visible: card.favorite
    }
    CardSelectedOverlay {
        iconSize: 26
        visible: card.selected
    }
}
