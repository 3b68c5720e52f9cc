pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell
import Zelvo.Browse

// What the open account follows: the followed series and the programme
// reminders still to come, each with its own removal.
FocusScope {
    id: follows
    objectName: "followsScreen"

    readonly property FollowsController followsController: controller

    FollowsController {
        id: controller
    }

    AccountBound {
        id: bound
        listenables: ["followsVersion", "adultLock"]
        onAccountChanged: controller.recompute()
        onAccountData: controller.recompute()
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    HistoryPageBar {
        id: bar
        width: parent.width
        canGoBack: follows.StackView.index > 0
        title: L10n.pick("Following", "Takip Ettiklerim")
        onBackRequested: follows.StackView.view.pop()
    }

    component Header: Label {
        // Upper-cased by the controller with the language's own rule.
        property string label
        text: label
        topPadding: 16
        bottomPadding: 4
        leftPadding: 16
        rightPadding: 16
        font.pixelSize: 12
        font.bold: true
        color: AppPalette.accentStrong
        Accessible.role: Accessible.Heading
        Accessible.name: label
    }

    component Row2: ItemDelegate {
        id: row
        property string iconName
        property string title
        property string subtitle
        property string removeIcon
        property string removeTip
        property string removeName
        signal removed()
        height: 64
        contentItem: Item {
            KitIcon {
                id: lead
                anchors.verticalCenter: parent.verticalCenter
                name: row.iconName
                color: AppPalette.textMuted
            }
            Column {
                anchors.left: lead.right
                anchors.leftMargin: 16
                anchors.right: parent.right
                anchors.rightMargin: 48
                anchors.verticalCenter: parent.verticalCenter
                Label {
                    width: parent.width
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: AppPalette.text
                }
                Label {
                    width: parent.width
                    text: row.subtitle
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: AppPalette.textMuted
                }
            }
        }
        ToolIcon {
            objectName: row.removeName
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: row.removeIcon
            tooltip: row.removeTip
            onClicked: row.removed()
        }
    }

    Flickable {
        id: list
        objectName: "followsList"
        y: bar.height
        width: parent.width
        height: parent.height - y
        visible: controller.hasStore && (controller.series.length > 0 || controller.reminders.length > 0)
        clip: true
        contentHeight: column.height + 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: list.width

            Header {
                objectName: "followsSeriesHeader"
                visible: controller.series.length > 0
                label: controller.seriesHeader
            }
            Repeater {
                model: controller.series
                delegate: Row2 {
                    required property var modelData
                    objectName: "followSeries:" + modelData.id
                    width: column.width
                    iconName: "video_library"
                    title: modelData.title
                    subtitle: modelData.subtitle
                    removeIcon: "notifications_off"
                    removeTip: L10n.pick("Unfollow", "Takibi bırak")
                    removeName: "unfollow:" + modelData.id
                    onClicked: {
                        if (modelData.opens)
                            Nav.openItem(follows, modelData.key);
                    }
                    onRemoved: controller.unfollow(modelData.id)
                }
            }
            Header {
                objectName: "followsRemindersHeader"
                visible: controller.reminders.length > 0
                label: controller.remindersHeader
            }
            Repeater {
                model: controller.reminders
                delegate: Row2 {
                    required property var modelData
                    objectName: "reminder:" + modelData.id
                    width: column.width
                    iconName: "live_tv"
                    title: modelData.title
                    subtitle: modelData.subtitle
                    removeIcon: "close"
                    removeTip: L10n.pick("Remove reminder", "Hatırlatmayı kaldır")
                    removeName: "removeReminder:" + modelData.id
                    onRemoved: controller.removeReminder(modelData.id)
                }
            }
        }
    }

    EmptyState {
        objectName: "followsEmpty"
        y: bar.height
        width: parent.width
        height: parent.height - y
        visible: controller.hasStore && controller.series.length === 0 && controller.reminders.length === 0
        icon: "notifications_none"
        message: L10n.pick("Nothing followed yet.\nFollow a series with the bell on its page, or a program from the program guide while watching live TV.",
                           "Henüz takip yok.\nDizi sayfasındaki zil ile diziyi, canlı yayındaki program rehberinden programı takip edebilirsiniz.")
    }

    CatalogStateView {
        y: bar.height
        width: parent.width
        height: parent.height - y
        visible: !controller.hasStore
        status: CatalogViews.status === "loading" ? "loading" : "noAccount"
    }
}
