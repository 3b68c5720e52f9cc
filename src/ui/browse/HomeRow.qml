pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Browse

// One row of Home: the title with its actions at the right, the chips
// when set, then the cards in a sideways list. Draws nothing without items.
// The page keeps a row's view while the rows change under it (a row of
// HomeController.rowModel); its cards change in place.
Column {
    id: homeRow
    objectName: "homeRow:" + rowKey

    required property string kind
    required property string title
    required property string rowKey
    required property HomeCardModel cards
    // {key, label, section, selected}
    required property var chips
    required property string categoryId
    required property string section
    required property bool searchFavorites
    required property real posterWidth
    property real endInset: 0
    property int revision: 0

    signal opened(string key)
    signal menuAsked(string key)
    signal actionPressed(string action)
    signal chipPicked(string section)

    // As a row made anew: its cards scrolled back to the start.
    function restart() {
        strip.positionViewAtBeginning();
    }

    readonly property real stripHeight: 1.5 * posterWidth
    // Which actions the title line carries; the buttons are made again
    // only when that changes, not at each change of the row.
    readonly property string actionSet: {
        switch (homeRow.kind) {
        case "recent":
            return "recent";
        case "favorites":
            return homeRow.searchFavorites ? "" : "myList";
        case "channels":
        case "category":
        case "search":
            return "seeAll";
        default:
            return "";
        }
    }
    readonly property var _actionSets: ({
        "": [],
        "recent": [{ id: "edit", label: L10n.pick("Edit", "Düzenle") },
                   { id: "clear", label: L10n.pick("Clear", "Temizle") }],
        "myList": [{ id: "myList", label: L10n.pick("My List", "Listem") }],
        "seeAll": [{ id: "seeAll", label: L10n.pick("See all", "Tümünü gör") }]
    })
    readonly property var actions: _actionSets[actionSet]

    visible: cards.count > 0
    height: visible ? implicitHeight : 0
    topPadding: 12
    spacing: 6

    Item {
        width: homeRow.width
        height: Math.max(titleLabel.implicitHeight, buttons.implicitHeight)

        Label {
            id: titleLabel
            objectName: "homeRowTitle"
            x: 12
            width: parent.width - x - buttons.width - 12
            anchors.verticalCenter: parent.verticalCenter
            text: homeRow.title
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
                    objectName: "homeRowAction:" + homeRow.rowKey + ":" + modelData.id
                    text: modelData.label
                    onClicked: homeRow.actionPressed(modelData.id)
                }
            }
        }
    }

    Flow {
        objectName: "homeRowChips"
        visible: homeRow.chips.length > 0
        x: 12
        width: homeRow.width - 24 - homeRow.endInset
        spacing: 8
        Repeater {
            model: homeRow.chips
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
            model: homeRow.cards
            delegate: ItemCard {
                id: card
                required property string cardKey
                required property string cardSubtitle
                required property real cardProgress
                objectName: "homeCard:" + cardKey
                readonly property bool channel: cardKey.startsWith("live:")
                width: channel ? 0.9 * homeRow.stripHeight : homeRow.posterWidth
                height: homeRow.stripHeight
                itemKey: cardKey
                // A card that is handed another item shows its placeholder,
                // not the last item's picture, until the new one loads.
                holdPicture: false
                decodeWidth: homeRow.posterWidth
                subtitle: cardSubtitle
                progress: cardProgress
                revision: homeRow.revision
                onTapped: homeRow.opened(card.cardKey)
                onLongPressed: homeRow.menuAsked(card.cardKey)
            }
        }
    }
}
