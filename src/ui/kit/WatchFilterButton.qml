pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The watched-state filter of a browse grid (0 all, 1 unwatched, 2
// watched): a round button that opens the three choices, the current one
// ticked. It keeps no state: choosing emits selected(filter).
AbstractButton {
    id: button
    objectName: "watchFilter"

    property int filter: 0

    signal selected(int filter)

    implicitWidth: 48
    implicitHeight: 48
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    readonly property string tooltip: L10n.pick("Watched status", "İzlenme durumu") + ": " + WatchMarks.filterLabel(filter)

    Accessible.role: Accessible.ButtonMenu
    Accessible.name: tooltip
    ToolTip.visible: hovered
    ToolTip.text: tooltip
    ToolTip.delay: 500

    contentItem: KitIcon {
        name: button.filter === 2 ? "check_circle" : button.filter === 1 ? "radio_unchecked" : "check_circle_outline"
        size: 22
        color: AppPalette.text
    }

    background: ToolFace {
        control: button
        active: button.filter !== 0
    }

    onClicked: menu.open()

    component FilterItem: MenuItem {
        required property int value
        objectName: "watchFilter" + value
        height: 48
        text: WatchMarks.filterLabel(value)
        checkable: true
        checked: value === button.filter
        onTriggered: {
            checked = Qt.binding(() => value === button.filter);
            button.selected(value);
        }
    }

    Menu {
        id: menu
        objectName: "watchFilterMenu"
        y: button.height

        FilterItem { value: 0 }
        FilterItem { value: 1 }
        FilterItem { value: 2 }
    }
}
