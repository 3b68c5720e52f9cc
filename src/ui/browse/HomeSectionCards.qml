pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Browse

// The four cards at the top of the dashboard: Live TV, Movies, Series and
// Home Media, equally wide in one line; their icons shrink and go as the
// line narrows.
Item {
    id: cards
    objectName: "homeSectionCards"

    // HomeController.sectionCards
    required property var cardList
    property real endInset: 0

    signal picked(string key)

    readonly property real available: width - 24 - endInset
    readonly property var metrics: HomeRules.cardMetrics(available)

    implicitHeight: line.height + 12

    Row {
        id: line
        x: 12
        y: 8
        width: cards.available
        height: {
            let tallest = 56;
            for (let i = 0; i < repeater.count; ++i) {
                const card = repeater.itemAt(i);
                if (card)
                    tallest = Math.max(tallest, card.implicitHeight);
            }
            return tallest;
        }
        spacing: 8

        Repeater {
            id: repeater
            model: cards.cardList
            delegate: AbstractButton {
                id: card
                required property var modelData
                objectName: "sectionCard:" + modelData.key
                width: (line.width - 3 * line.spacing) / 4
                height: line.height
                implicitHeight: Math.max(56, content.implicitHeight + 20)
                Accessible.role: Accessible.Button
                Accessible.name: modelData.title
                onClicked: cards.picked(modelData.key)

                background: Rectangle {
                    radius: 14
                    color: card.hovered ? AppPalette.surfaceHigh : AppPalette.surface
                    border.width: card.visualFocus ? 3 : 1
                    border.color: card.visualFocus ? AppPalette.focusRing : AppPalette.border
                }

                Row {
                    id: content
                    x: cards.metrics.sideInset
                    width: card.width - 2 * cards.metrics.sideInset
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: cards.metrics.gap

                    Rectangle {
                        visible: cards.metrics.iconSize > 0
                        width: cards.metrics.iconSize + 2 * cards.metrics.iconInset
                        height: width
                        radius: 10
                        anchors.verticalCenter: parent.verticalCenter
                        color: Qt.alpha(AppPalette.accent, 0.16)
                        KitIcon {
                            anchors.centerIn: parent
                            name: card.modelData.icon
                            size: cards.metrics.iconSize
                            color: AppPalette.accent
                        }
                    }
                    Column {
                        width: content.width - (cards.metrics.iconSize > 0
                                                ? cards.metrics.iconSize + 2 * cards.metrics.iconInset + content.spacing : 0)
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Label {
                            objectName: "sectionCardTitle"
                            width: parent.width
                            text: card.modelData.title
                            font.weight: Font.DemiBold
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            color: AppPalette.text
                        }
                        Label {
                            objectName: "sectionCardCount"
                            width: parent.width
                            text: card.modelData.subtitle
                            font.pixelSize: 12
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            color: AppPalette.textMuted
                        }
                    }
                }
            }
        }
    }
}
