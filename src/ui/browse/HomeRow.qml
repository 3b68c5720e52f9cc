pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// One row of Home: the title with its actions at the right, the chips
// when set, then the cards in a sideways list. Draws nothing without items.
Column {
    id: homeRow
    objectName: "homeRow:" + row.key

    // A map of HomeController.rows.
    required property var row
    required property real posterWidth
    property real endInset: 0
    property int revision: 0

    signal opened(string key)
    signal menuAsked(string key)
    signal actionPressed(string action)
    signal chipPicked(string section)

    readonly property real stripHeight: 1.5 * posterWidth
    readonly property var actions: {
        switch (homeRow.row.kind) {
        case "recent":
            return [{ id: "edit", label: L10n.pick("Edit", "Düzenle") },
                    { id: "clear", label: L10n.pick("Clear", "Temizle") }];
        case "favorites":
            return homeRow.row.searchFavorites ? [] : [{ id: "myList", label: L10n.pick("My List", "Listem") }];
        case "channels":
        case "category":
        case "search":
            return [{ id: "seeAll", label: L10n.pick("See all", "Tümünü gör") }];
        default:
            return [];
        }
    }

    visible: row.itemKeys.length > 0
    height: visible ? implicitHeight : 0
    topPadding: 12
    spacing: 6

    Item {
        width: homeRow.width
        height: Math.max(title.implicitHeight, buttons.implicitHeight)

        Label {
            id: title
            objectName: "homeRowTitle"
            x: 12
            width: parent.width - x - buttons.width - 12
            anchors.verticalCenter: parent.verticalCenter
            text: homeRow.row.title
            elide: Text.ElideRight
            font.pixelSize: 16
            font.bold: true
            color: AppPalette.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 4 + homeRow.endInset
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: homeRow.actions
                delegate: ToolButton {
                    required property var modelData
                    objectName: "homeRowAction:" + homeRow.row.key + ":" + modelData.id
                    text: modelData.label
                    onClicked: homeRow.actionPressed(modelData.id)
                }
            }
        }
    }

    Flow {
        objectName: "homeRowChips"
        visible: homeRow.row.chips.length > 0
        x: 12
        width: homeRow.width - 24 - homeRow.endInset
        spacing: 8
        Repeater {
            model: homeRow.row.chips
            delegate: Button {
                required property var modelData
                objectName: modelData.key
                text: modelData.label
                checkable: true
                checked: modelData.selected
                highlighted: modelData.selected
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.checked: checked
                onClicked: homeRow.chipPicked(modelData.section)
            }
        }
    }

    WheelToHorizontal {
        width: homeRow.width
        height: homeRow.stripHeight
        row: strip

        ListView {
            id: strip
            objectName: "homeRowStrip"
            // The arrow keys move the focus between the cells, not the current index.
            keyNavigationEnabled: false
            anchors.fill: parent
            orientation: ListView.Horizontal
            spacing: 8
            leftMargin: 12
            rightMargin: 12 + homeRow.endInset
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            model: homeRow.row.itemKeys
            delegate: ItemCard {
                id: card
                required property string modelData
                required property int index
                objectName: "homeCard:" + modelData
                readonly property bool channel: modelData.startsWith("live:")
                width: channel ? 0.9 * homeRow.stripHeight : homeRow.posterWidth
                height: homeRow.stripHeight
                itemKey: modelData
                decodeWidth: homeRow.posterWidth
                subtitle: homeRow.row.subtitles.length > index ? homeRow.row.subtitles[index] : ""
                progress: homeRow.row.progress.length > index ? homeRow.row.progress[index] : -1
                revision: homeRow.revision
                onTapped: homeRow.opened(card.modelData)
                onLongPressed: homeRow.menuAsked(card.modelData)
            }
        }
    }
}
