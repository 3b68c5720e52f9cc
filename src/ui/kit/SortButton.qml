pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The sort menu of a browse section: the five orders (by their index in
// SortMode: default, A → Z, Z → A, recently added, top rated), the
// current one ticked; choosing one emits selected(mode).
ToolIcon {
    id: sort
    objectName: "sortButton"

    property int mode: 0

    signal selected(int mode)

    iconName: "swap_vert"
    tooltip: L10n.pick("Sort", "Sırala")
    onClicked: menu.open()

    component SortItem: MenuItem {
        required property int mode
        objectName: "sortMode" + mode
        height: 48
        checkable: true
        checked: mode === sort.mode
        onTriggered: {
            // A checkable entry ticks itself: the tick follows the mode again.
            checked = Qt.binding(() => mode === sort.mode);
            sort.selected(mode);
        }
    }

    Menu {
        id: menu
        objectName: "sortMenu"
        y: sort.height

        SortItem { mode: 0; text: L10n.pick("Default", "Varsayılan") }
        SortItem { mode: 1; text: "A \u2192 Z" }
        SortItem { mode: 2; text: "Z \u2192 A" }
        SortItem { mode: 3; text: L10n.pick("Recently added", "Son eklenen") }
        SortItem { mode: 4; text: L10n.pick("Top rated", "En yüksek puan") }
    }
}
