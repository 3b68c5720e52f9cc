pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.HomeMedia

// Picks the folder the chosen entries move into; lists folders only.
Page {
    id: page
    objectName: "moveTargetScreen"

    required property MoveTarget target

    // Back goes up a folder; from the root it leaves with no folder.
    readonly property bool canPop: page.target.atRoot
    function popDeclined() {
        page.target.up()
    }

    Component.onDestruction: page.target.dismiss()
    Connections {
        target: page.target
        function onFinished() {
            if (page.StackView.view && page.StackView.view.currentItem === page)
                page.StackView.view.pop()
        }
    }

    header: ToolBar {
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            Label {
                Layout.leftMargin: 16
                Layout.fillWidth: true
                text: L10n.pick("Move To", "Taşınacak Klasör")
                font.pixelSize: 20
            }
            Label {
                objectName: "moveSubtitle"
                Layout.leftMargin: 16
                Layout.fillWidth: true
                text: page.target.subtitle
                font.pixelSize: 13
                color: AppPalette.textMuted
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            ListView {
                Layout.fillWidth: true
                Layout.preferredHeight: 28
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                orientation: ListView.Horizontal
                clip: true
                model: page.target.crumbLabels
                delegate: Row {
                    id: step
                    required property int index
                    required property string modelData
                    height: 28
                    spacing: 2
                    KitIcon {
                        visible: step.index > 0
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron_right"
                        size: 16
                        color: AppPalette.textMuted
                        Accessible.ignored: true
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: step.modelData
                        font.pixelSize: 13
                        color: step.index === page.target.crumbLabels.length - 1 ? AppPalette.text : AppPalette.textMuted
                    }
                }
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: page.target.loading
        running: visible
    }

    EmptyState {
        objectName: "moveError"
        anchors.fill: parent
        visible: !page.target.loading && page.target.hasError
        icon: "cloud_off"
        title: L10n.pick("Couldn't reach this server.", "Bu sunucuya ulaşılamadı.")
        message: page.target.errorText
        action: EmptyStateAction {
            label: L10n.pick("Retry", "Yeniden dene")
            icon: "refresh"
            onPressed: page.target.retry()
        }
    }

    EmptyState {
        objectName: "moveNoFolders"
        anchors.fill: parent
        visible: !page.target.loading && !page.target.hasError && page.target.folders.length === 0
        icon: "folder_open"
        message: L10n.pick("No folders in here.", "Burada klasör yok.")
    }

    ListView {
        objectName: "moveFolders"
        anchors.fill: parent
        visible: !page.target.loading && !page.target.hasError && page.target.folders.length > 0
        clip: true
        model: page.target.folders
        delegate: ItemDelegate {
            id: row
            required property var modelData
            objectName: "moveFolder" + modelData.id
            width: ListView.view.width
            contentItem: Row {
                spacing: 16
                KitIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "folder"
                    color: AppPalette.accent
                }
                Label {
                    width: row.availableWidth - 2 * 22 - 32
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.name
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                KitIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron_right"
                    color: AppPalette.textMuted
                    Accessible.ignored: true
                }
            }
            onClicked: page.target.enter(row.modelData.id)
        }
    }

    footer: Pane {
        leftPadding: 16
        rightPadding: 16
        topPadding: 8
        bottomPadding: 12
        ColumnLayout {
            width: parent.width
            spacing: 8
            Label {
                objectName: "moveWhyNot"
                Layout.fillWidth: true
                visible: !page.target.canMove && !page.target.loading
                text: page.target.whyNot
                font.pixelSize: 13
                color: AppPalette.textMuted
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            ActionButton {
                objectName: "moveHere"
                Layout.fillWidth: true
                highlighted: true
                iconName: "drive_file_move"
                text: L10n.pick("Move Here", "Buraya Taşı")
                enabled: page.target.canMove && !page.target.loading && !page.target.hasError
                onClicked: page.target.moveHere()
            }
        }
    }
}
