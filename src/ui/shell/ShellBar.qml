pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell

// The bottom bar of a narrow window: Home, Live, Movies, Series and My
// List, labels always shown. Settings and Home Media open as pages there.
Rectangle {
    id: bar
    objectName: "shellBar"

    required property int tab
    signal picked(int tab)

    readonly property int selectedIndex: NavRail.barIndex(tab)

    implicitHeight: 64
    color: AppTheme.bottomBarBackground

    Rectangle {
        width: parent.width
        height: 1
        color: AppPalette.border
    }

    Row {
        anchors.fill: parent

        Repeater {
            model: NavRail.barTabs
            delegate: AbstractButton {
                id: item
                required property int modelData
                required property int index
                readonly property bool selected: bar.selectedIndex === index
                objectName: "shellBarItem" + modelData
                width: bar.width / 5
                height: bar.height
                hoverEnabled: true
                focusPolicy: Qt.TabFocus

                Accessible.role: Accessible.Button
                Accessible.name: NavRail.label(modelData)
                Accessible.checkable: true
                Accessible.checked: selected

                // Showing the section's page moves the focus there: an
                // item picked with the keyboard keeps it.
                onClicked: {
                    const keep = item.activeFocus;
                    bar.picked(modelData);
                    if (keep)
                        item.forceActiveFocus(Qt.TabFocusReason);
                }

                background: Rectangle {
                    color: item.pressed ? AppPalette.accentSoft : item.hovered ? AppPalette.surfaceHigh : "transparent"
                    border.width: item.visualFocus ? 2 : 0
                    border.color: AppPalette.focusRing
                }

                contentItem: Column {
                    topPadding: 8
                    spacing: 4

                    Rectangle {
                        objectName: "barIndicator"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 56
                        height: 28
                        radius: 14
                        color: item.selected ? AppPalette.accentContainer : "transparent"

                        ShellIcon {
                            anchors.centerIn: parent
                            name: NavRail.icon(item.modelData)
                            color: item.selected ? AppPalette.text : AppPalette.textMuted
                        }
                    }

                    Label {
                        width: item.width
                        horizontalAlignment: Text.AlignHCenter
                        text: NavRail.label(item.modelData)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: item.selected ? AppPalette.text : AppPalette.textMuted
                        font.pixelSize: 12
                        font.weight: item.selected ? 600 : 500
                    }
                }
            }
        }
    }
}
