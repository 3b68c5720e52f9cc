pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell
import Zelvo.Browse

// The history page, opened on one of its lists: "recent" or "watched".
// The recent list can be selected from and cleared; while selecting, back
// only leaves the selection.
FocusScope {
    id: history
    objectName: "historyScreen"

    // "recent" or "watched"
    property string list: "recent"
    readonly property HistoryController historyController: controller
    // The navigator asks before it pops.
    readonly property bool canPop: !controller.selecting

    function popDeclined() {
        controller.doneSelecting();
    }

    HistoryController {
        id: controller
        watched: history.list === "watched"
    }

    AccountBound {
        id: bound
        listenables: ["historyVersion", "adultLock"]
        onAccountChanged: {
            controller.doneSelecting();
            controller.recompute();
        }
        onAccountData: controller.recompute()
    }

    ItemActions {
        id: actions
    }

    readonly property string _listTitle: controller.watched ? L10n.pick("Watched", "İzlediklerim")
                                                            : L10n.pick("Recently Watched", "Son İzlenenler")

    function _close() {
        if (history.StackView.view && history.StackView.index > 0)
            history.StackView.view.pop();
    }

    function _openRecent(key: string) {
        if (controller.selecting) {
            controller.toggle(key);
            return;
        }
        const row = controller.recent.find(r => r.itemKey === key);
        if (row && row.channel)
            Nav.openChannel(history, key, [key]);
        else
            Nav.openItem(history, key, controller.recentKeys());
    }

    function _clearAll() {
        AppDialogs.confirm(history, L10n.pick("Clear all?", "Tümü temizlensin mi?"),
                           L10n.pick("The Recently Watched list will be emptied.",
                                     "Son İzlenenler listesi boşaltılacak."),
                           L10n.pick("Clear", "Temizle"), "", true, yes => {
            if (yes && Nav.isMounted(history))
                controller.clearAll();
        });
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    HistoryPageBar {
        id: bar
        width: parent.width
        canGoBack: history.StackView.index > 0
        title: controller.hasStore && controller.selecting
               ? L10n.pick(controller.selected.length + " selected", controller.selected.length + " seçildi")
               : history._listTitle
        onBackRequested: {
            if (!controller.back())
                history._close();
        }

        // The recent list while selecting.
        Button {
            objectName: "historySelectAll"
            visible: controller.hasStore && !controller.watched && controller.selecting
            flat: true
            text: controller.allSelected ? L10n.pick("None", "Hiçbiri") : L10n.pick("Select All", "Tümünü Seç")
            onClicked: controller.selectAll()
        }
        ToolIcon {
            objectName: "historyRemoveSelected"
            visible: controller.hasStore && !controller.watched && controller.selecting
            enabled: controller.selected.length > 0
            iconName: "remove_circle_outline"
            tooltip: L10n.pick("Remove selected", "Seçilenleri kaldır")
            onClicked: controller.removeSelected()
        }
        ToolIcon {
            objectName: "historyDoneSelecting"
            visible: controller.hasStore && !controller.watched && controller.selecting
            iconName: "close"
            tooltip: L10n.pick("Done selecting", "Seçimi bitir")
            onClicked: controller.doneSelecting()
        }
        // The recent list otherwise.
        Button {
            objectName: "historySelect"
            visible: controller.hasStore && !controller.watched && !controller.selecting
            enabled: controller.recent.length > 0
            flat: true
            text: L10n.pick("Select", "Seç")
            onClicked: controller.startSelecting()
        }
        Button {
            objectName: "historyClearAll"
            visible: controller.hasStore && !controller.watched && !controller.selecting
            enabled: controller.recent.length > 0
            flat: true
            text: L10n.pick("Clear all", "Tümünü temizle")
            onClicked: history._clearAll()
        }
    }

    Item {
        id: body
        y: bar.height
        width: parent.width
        height: parent.height - y
        visible: controller.hasStore

        Row {
            id: tabs
            objectName: "historyTabs"
            visible: !controller.selecting
            x: (parent.width - width) / 2
            y: 8
            height: visible ? implicitHeight : 0
            spacing: 0

            Button {
                objectName: "historyTabRecent"
                text: L10n.pick("Recently Watched", "Son İzlenenler")
                highlighted: !controller.watched
                onClicked: controller.watched = false
            }
            Button {
                objectName: "historyTabWatched"
                text: L10n.pick("Watched", "İzlediklerim")
                highlighted: controller.watched
                onClicked: controller.watched = true
            }
        }

        Item {
            id: lists
            y: tabs.visible ? tabs.y + tabs.height + 4 : 0
            width: parent.width
            height: parent.height - y

            HistoryGrid {
                objectName: "recentGrid"
                anchors.fill: parent
                visible: !controller.watched && controller.recent.length > 0
                rows: controller.recent
                selectedKeys: controller.selected
                gridColumns: controller.gridColumns
                revision: bound.revision
                tileName: "recentTile:"
                onTapped: key => history._openRecent(key)
                onPressed: key => controller.press(key)
            }
            EmptyState {
                objectName: "recentEmpty"
                anchors.fill: parent
                visible: !controller.watched && controller.recent.length === 0
                icon: "history_toggle_off"
                message: L10n.pick("Nothing watched recently", "Son izlenen yok")
                action: backAction
            }

            HistoryGrid {
                objectName: "watchedGrid"
                anchors.fill: parent
                visible: controller.watched && controller.watchedItems.length > 0
                rows: controller.watchedItems
                gridColumns: controller.gridColumns
                revision: bound.revision
                tileName: "watchedTile:"
                onTapped: key => Nav.openItem(history, key, controller.watchedKeys())
                onPressed: key => actions.showItemActions(history, key, "", [])
            }
            EmptyState {
                objectName: "watchedEmpty"
                anchors.fill: parent
                visible: controller.watched && controller.watchedItems.length === 0
                icon: "check_circle_outline"
                title: L10n.pick("Nothing Watched Yet", "Henüz İzlenen Yok")
                message: L10n.pick("Movies and series you watch to the end or mark as watched appear here.",
                                   "Sonuna kadar izlediğiniz ya da izlendi olarak işaretlediğiniz film ve diziler burada görünür.")
            }
        }
    }

    EmptyStateAction {
        id: backAction
        label: L10n.pick("Back", "Geri")
        icon: "chevron_left"
        onPressed: history._close()
    }

    CatalogStateView {
        y: bar.height
        width: parent.width
        height: parent.height - y
        visible: !controller.hasStore
        status: CatalogViews.status === "loading" ? "loading" : "noAccount"
    }
}
