pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit

// The app bar of the pushed list pages (history, following): a back arrow
// when the page lies over another, the title, and the page's actions.
ToolBar {
    id: bar

    property string title
    property bool canGoBack: false
    default property alias actions: actionRow.data

    signal backRequested()

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.canGoBack ? 4 : 16
        anchors.rightMargin: 12
        spacing: 4

        ToolButton {
            objectName: "pageBack"
            visible: bar.canGoBack
            Accessible.name: L10n.pick("Back", "Geri")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: bar.backRequested()
            contentItem: KitIcon {
                name: "chevron_left"
            }
        }
        Label {
            objectName: "pageTitle"
            Layout.fillWidth: true
            text: bar.title
            elide: Text.ElideRight
            font: bar.font
            color: AppPalette.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            id: actionRow
            spacing: 8
        }
    }
}
