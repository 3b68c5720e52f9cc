// Not bound: a Loader cannot create a bound component (Qt 6.4).
import QtQuick
import Zelvo.Kit

// A movie or series: the poster filling the card (the title in a plain box
// until it loads), an optional caption over a gradient, the progress of a
// partly watched movie, the language badge, the heart, the watched badge
// and the selection cover.
CardFrame {
    id: card
    objectName: "posterCard"

    // ItemCards.card() of a movie or series.
    property var item: ({})
    property real imageWidth: 0
    property bool showTitles: false
    // 0 .. 1; negative for none.
    property real progress: -1
    property bool favorite: false
    property string subtitle
    // A WatchMarks.markOf map.
    property var mark: ({})
    // The owner's data revision, for the language badge.
    property int revision: 0
    // NetImage.holdPicture of the picture.
    property bool holdPicture: true

    readonly property string title: item.title ?? ""
    readonly property bool hasYear: item.year !== undefined
    readonly property bool showsCaption: showTitles || subtitle !== ""
    readonly property bool showsProgress: progress > 0 && mark.finished !== true
    readonly property bool showsMark: mark.watched === true || (mark.totalCount ?? -1) > 0

    label: ItemCards.posterLabel(item, subtitle)
    // The title box is opaque and fills the card (a picture may not be).
    covered: !picture.showsPicture && AppPalette.surface.a === 1

    NetImage {
        id: picture
        objectName: "posterPicture"
        anchors.fill: parent
        url: card.item.picture ?? ""
        decodeWidth: card.imageWidth
        holdPicture: card.holdPicture
        fit: Image.PreserveAspectCrop
        placeholder: Component {
            Rectangle {
                objectName: "textPoster"
                color: AppPalette.surface
                Text {
                    textFormat: Text.PlainText
                    anchors.fill: parent
                    anchors.margins: 6
                    text: card.title
                    font.pixelSize: 11
                    color: AppPalette.textMuted
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
            }
        }
    }

    Rectangle {
        objectName: "posterCaption"
        visible: card.showsCaption
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: caption.implicitHeight + 24
        Accessible.ignored: true
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(AppPalette.scrim.r, AppPalette.scrim.g, AppPalette.scrim.b, 0) }
            GradientStop { position: 0.45; color: AppPalette.scrim }
            GradientStop { position: 1; color: AppPalette.scrim }
        }

        Column {
            id: caption
            x: 6
            y: 18
            width: parent.width - 12

            Text {
                textFormat: Text.PlainText
                objectName: "posterTitle"
                width: parent.width
                visible: card.showTitles
                text: card.title
                font.pixelSize: 12
                font.weight: 600
                lineHeight: 1.15
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: AppPalette.onScrim
            }
            Text {
                textFormat: Text.PlainText
                objectName: "posterYear"
                visible: card.showTitles && card.hasYear
                text: card.hasYear ? String(card.item.year) : ""
                font.pixelSize: 11
                color: AppPalette.onScrim
                opacity: 0.8
            }
            Text {
                textFormat: Text.PlainText
                objectName: "posterSubtitle"
                width: parent.width
                visible: card.subtitle !== ""
                text: card.subtitle
                font.pixelSize: 11
                font.weight: 600
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppPalette.onScrim
            }
        }
    }

    Rectangle {
        objectName: "posterProgress"
        visible: card.showsProgress
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 3
        color: AppPalette.scrim

        Rectangle {
            width: parent.width * Math.min(1, Math.max(0, card.progress))
            height: parent.height
            color: AppPalette.accent
        }
    }

    LangBadge {
        anchors.top: parent.top
        anchors.right: parent.right
        itemKey: card.item.key ?? ""
        size: 20
        revision: card.revision
    }

    CardFavMark {
        x: 4
        y: 4
        size: 14
        visible: card.favorite
    }

    // Left 4, clear of the language badge or below the heart.
    Item {
        objectName: "posterMarkBox"
        visible: card.showsMark
        x: 4
        y: card.favorite ? 28 : 4
        width: Math.max(0, card.width - x - (card.favorite ? 4 : 32))
        height: markBadge.implicitHeight * markBadge.scale

        WatchMarkBadge {
            id: markBadge
            mark: card.mark
            transformOrigin: Item.TopLeft
            scale: Math.min(1, parent.width / Math.max(1, implicitWidth))
        }
    }

    CardSelectedOverlay {
        iconSize: 30
        visible: card.selected
    }
}
