pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell
import Zelvo.Titles

// The series page's information panel on the artwork: the poster, title,
// metadata line, provider rating, language badge and watched chip, the own
// star bar, the plot and the cast. Scrolls by itself.
Flickable {
    id: panel

    property var head: ({})
    property var card: ({})
    property var item
    property int revision: 0
    property var colours: ({})

    readonly property string itemKey: Nav.keyOf(panel.item)

    contentWidth: width
    contentHeight: column.implicitHeight + 24
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        x: 16
        y: 12
        width: Math.max(0, panel.width - 32)
        spacing: 10

        Row {
            width: parent.width
            spacing: 12

            Rectangle {
                width: 96
                height: 144
                radius: 10
                clip: true
                color: AppPalette.surfaceHigh
                NetImage {
                    anchors.fill: parent
                    url: panel.head.poster ?? panel.card.picture ?? ""
                    decodeWidth: 100
                    fit: Image.PreserveAspectCrop
                }
            }
            Column {
                width: parent.width - 96 - 12
                spacing: 6

                Label {
                    objectName: "seriesTitle"
                    width: parent.width
                    text: panel.card.title ?? ""
                    wrapMode: Text.Wrap
                    color: panel.colours.text
                    font.pixelSize: 20
                    font.bold: true
                    Accessible.role: Accessible.Heading
                }
                MetaWrap {
                    objectName: "seriesMeta"
                    width: parent.width
                    items: panel.head.meta ?? []
                    fontSize: 13
                    color: panel.colours.textMuted
                }
                Row {
                    visible: (panel.head.rating ?? 0) > 0
                    spacing: 6
                    ToolTip.visible: ratingHover.hovered
                    ToolTip.text: L10n.pick("Rating from your IPTV provider (out of 10)",
                                            "IPTV sağlayıcınızın puanı (10 üzerinden)")
                    HoverHandler { id: ratingHover }
                    StarRating {
                        rating: panel.head.rating ?? 0
                        size: 16
                        color: panel.colours.star
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        objectName: "seriesRatingText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: TitleLook.ratingText(panel.head.rating ?? 0)
                        color: panel.colours.textMuted
                    }
                }
                LangBadge {
                    itemKey: panel.itemKey
                    size: 18
                    revision: panel.revision
                }
                WatchedChip {
                    mark: panel.revision >= 0 ? WatchMarks.markOf(panel.itemKey) : ({})
                }
            }
        }
        YourRatingBar {
            item: panel.item
            imdbId: panel.head.imdbId ?? ""
            originalTitle: panel.head.originalTitle ?? ""
            size: 24
        }
        Label {
            objectName: "seriesPlot"
            width: parent.width
            visible: text !== ""
            text: panel.head.plot ?? ""
            wrapMode: Text.Wrap
            color: panel.colours.text
        }
        Label {
            objectName: "seriesCast"
            width: parent.width
            visible: text !== ""
            text: panel.head.cast ?? ""
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: panel.colours.textMuted
        }
    }
}
