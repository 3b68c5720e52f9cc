pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell

// The side rail of a wide window: Home, Live, Movies, Series, My List and
// Home Media, with Settings pinned at the foot. Its width and which labels
// it shows follow the height it gets and the label sizes.
Rectangle {
    id: rail
    objectName: "shellRail"

    required property int tab
    property real textScale: 1.0
    signal picked(int tab)

    readonly property real labelHeight: NavRail.labelHeight(textScale)
    readonly property int labelMode: NavRail.labelMode(height, labelHeight)
    readonly property font labelFont: Qt.font({ pixelSize: 12, weight: 600 })
    readonly property int railWidth: NavRail.width(NavRail.railLabels(), labelFont, textScale, labelMode)

    // Showing the section's page moves the focus there: a destination
    // picked with the keyboard keeps it.
    function _pick(tab: int, button: Item) {
        const keep = button.activeFocus;
        rail.picked(tab);
        if (keep)
            button.forceActiveFocus(Qt.TabFocusReason);
    }

    function _labelShown(selected: bool): bool {
        return rail.labelMode === NavRail.AllLabels || (rail.labelMode === NavRail.SelectedLabel && selected);
    }

    implicitWidth: railWidth
    color: AppTheme.railBackground

    Flickable {
        anchors { top: parent.top; left: parent.left; right: parent.right; bottom: settings.top }
        contentHeight: destinations.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: destinations
            width: parent.width
            topPadding: 8
            spacing: 4

            Repeater {
                model: NavRail.railTabs
                delegate: ShellRailButton {
                    id: destination
                    required property int modelData
                    objectName: "shellRailItem" + modelData
                    tab: modelData
                    width: destinations.width
                    selected: rail.tab === modelData
                    showLabel: rail._labelShown(selected)
                    labelHeight: rail.labelHeight
                    onClicked: rail._pick(modelData, destination)
                }
            }
        }
    }

    ShellRailButton {
        id: settings
        objectName: "shellRailSettings"
        anchors { bottom: parent.bottom; bottomMargin: 8 }
        width: rail.width
        tab: 5
        selected: rail.tab === 5
        showLabel: rail._labelShown(selected)
        labelHeight: rail.labelHeight
        onClicked: rail._pick(5, settings)
    }
}
