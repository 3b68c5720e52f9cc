pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Adult
import Zelvo.Shell
import Zelvo.Browse

// A browse section: "live" (tab 1), "movie" (tab 2) or "series" (tab 3).
// The toolbar, the category list and the grid draw what BrowseController
// works out; this page adds the PIN gate of adult categories, the moves to
// other pages, the back step, and the search or category handed to it by
// another section.
Item {
    id: browse
    objectName: "browseScreen:" + section

    required property string section
    readonly property int tab: section === "live" ? 1 : section === "movie" ? 2 : 3
    readonly property BrowseController browseController: controller
    readonly property string query: controller.query
    readonly property bool wide: Window.width >= 600
    readonly property bool sidebarVisible: wide ? controller.sidebarOpen : overlayOpen
    property bool overlayOpen: false
    property bool mounted: true
    // The registered handler, the same value to unregister.
    property var _backHandler: null

    readonly property string _sectionLabel: section === "live" ? L10n.pick("Live TV", "Canlı TV")
                                          : section === "movie" ? L10n.pick("Movies", "Filmler")
                                                                : L10n.pick("Series", "Diziler")

    BrowseController {
        id: controller
        section: browse.section
        onJumpTop: {
            grid.positionViewAtBeginning();
        }
    }

    AccountBound {
        id: bound
        listenables: ["listsVersion", "historyVersion", "langVersion"]
        onAccountChanged: {
            search.clear();
            controller.accountChanged();
        }
        onAccountData: controller.recompute()
    }

    ItemActions {
        id: actions
    }

    function selectCat(id: string) {
        const apply = () => {
            controller.selectCat(id);
            if (!browse.wide)
                browse.overlayOpen = false;
        };
        if (!controller.guardsCategory(id)) {
            apply();
            return;
        }
        AdultPin.adultCategoryGate(browse, browse.section, id, ok => {
            if (ok && browse.mounted && Nav.isMounted(browse))
                apply();
        });
    }

    function setQuery(text: string) {
        controller.setQuery(text);
    }

    function toggleSidebar() {
        if (browse.wide)
            controller.toggleSidebarSetting();
        else
            browse.overlayOpen = !browse.overlayOpen;
    }

    function _clearSearch() {
        search.clear();
        controller.setQuery("");
    }

    function _open(key: string) {
        if (controller.section === "live")
            Nav.openChannel(browse, key, controller.itemKeys());
        else
            Nav.openItem(browse, key, controller.itemKeys());
    }

    function _itemMenu(key: string) {
        actions.showItemActions(browse, key, "", controller.itemKeys());
    }

    function _onBack(): bool {
        if (!browse.wide && browse.overlayOpen) {
            browse.overlayOpen = false;
            return true;
        }
        if (search.text.length > 0 || controller.query.length > 0) {
            search.clear();
            AppDialogs.hideKeyboard();
            controller.setQuery("");
            return true;
        }
        return false;
    }

    function _onPendingQuery() {
        const pending = ShellNav.pendingQuery;
        if (!pending || pending.section !== browse.section)
            return;
        ShellNav.pendingQuery = null;
        search.text = pending.query;
        controller.setQuery(pending.query);
    }

    function _onPendingCategory() {
        if (!browse.mounted)
            return;
        const pending = ShellNav.pendingCategory;
        if (!pending || pending.section !== browse.section)
            return;
        ShellNav.pendingCategory = null;
        if (search.text.length > 0 || controller.query.length > 0)
            browse._clearSearch();
        browse.selectCat(pending.category);
    }

    function _emptyAction() {
        const action = controller.emptyState.action;
        if (action === "clear")
            browse._clearSearch();
        else if (action === "showAll")
            controller.setWatch(0);
        else if (action === "all")
            browse.selectCat("__all");
    }

    Connections {
        target: ShellNav
        function onPendingQueryChanged() { browse._onPendingQuery(); }
        function onPendingCategoryChanged() { browse._onPendingCategory(); }
    }

    Component.onCompleted: {
        browse._backHandler = ShellNav.registerBack(browse.tab, browse._onBack);
        browse._onPendingQuery();
        // After the first frame, as a page made by the switch to its tab.
        Qt.callLater(browse._onPendingCategory);
    }
    Component.onDestruction: {
        browse.mounted = false;
        ShellNav.unregisterBack(browse.tab, browse._backHandler);
    }

    Column {
        id: page
        anchors.fill: parent
        visible: controller.hasList

        Item {
            id: toolbar
            objectName: "browseToolbar"
            width: parent.width
            height: 64

            Row {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 4

                ToolIcon {
                    objectName: "browseSidebarToggle"
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "menu"
                    tooltip: browse.sidebarVisible ? L10n.pick("Hide list", "Listeyi gizle")
                                                   : L10n.pick("Show list", "Listeyi göster")
                    onClicked: browse.toggleSidebar()
                }
                SearchField {
                    id: search
                    objectName: "browseSearchField"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(120, parent.width - x - tail.width - parent.spacing)
                    hint: L10n.pick("Search " + browse._sectionLabel, browse._sectionLabel + " içinde ara")
                    onChanged: text => controller.setQuery(text)
                }
                Row {
                    id: tail
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    SortButton {
                        objectName: "browseSort"
                        mode: controller.sort
                        onSelected: mode => controller.setSort(mode)
                    }
                    WatchFilterButton {
                        objectName: "browseWatchFilter"
                        visible: controller.showWatchFilter
                        filter: controller.watch
                        onSelected: filter => controller.setWatch(filter)
                    }
                    MatchFilterButton {
                        objectName: "browseMatchFilter"
                        visible: controller.showMatchFilter
                        width: Math.max(48, Math.min(implicitWidth, browse.Window.width - 272))
                        mode: controller.matchMode
                        onClicked: controller.cycleMatch()
                    }
                    ToolIcon {
                        objectName: "browseRefresh"
                        iconName: "refresh"
                        tooltip: L10n.pick("Refresh list", "Listeyi yenile")
                        onClicked: refresher.refreshWithConfirm()
                    }
                }
            }
        }

        RefreshStrip {
            width: parent.width
        }

        CatalogIssueBanners {
            width: parent.width
        }

        Item {
            id: body
            objectName: "browseBody"
            width: parent.width
            height: Math.max(0, page.height - y)
            clip: true

            Item {
                id: side
                visible: browse.wide
                width: browse.wide && browse.sidebarVisible ? (browse.Window.width >= 1000 ? 260 : 210) : 0
                height: parent.height
                clip: true

                Behavior on width {
                    NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
                }

                BrowseSidebar {
                    width: browse.Window.width >= 1000 ? 260 : 210
                    height: parent.height
                    rows: controller.rows
                    selectedId: controller.cat
                    onPicked: id => browse.selectCat(id)
                }
            }

            Rectangle {
                id: divider
                objectName: "browseDivider"
                visible: browse.wide && side.width > 0
                x: side.width
                width: 1
                height: parent.height
                color: AppPalette.border
            }

            // Hidden while empty: the empty state stands there.
            BrowseGrid {
                id: grid
                x: browse.wide && side.width > 0 ? side.width + 1 : 0
                width: parent.width - x
                height: parent.height
                visible: controller.items.count > 0
                items: controller.items
                generation: controller.generation
                gridColumns: controller.gridColumns
                liveGrid: browse.section === "live"
                revision: bound.revision
                onOpened: key => browse._open(key)
                onMenuAsked: key => browse._itemMenu(key)
            }

            EmptyState {
                objectName: "browseEmpty"
                visible: controller.items.count === 0
                x: grid.x
                width: grid.width
                height: parent.height
                icon: controller.emptyState.icon ?? ""
                title: controller.emptyState.title ?? ""
                action: (controller.emptyState.action ?? "") !== "" ? emptyAction : null
            }

            // Narrow windows: the list over the grid, on a scrim.
            Rectangle {
                objectName: "browseScrim"
                visible: !browse.wide && browse.overlayOpen
                anchors.fill: parent
                color: AppPalette.scrim
                Accessible.role: Accessible.Button
                Accessible.name: L10n.pick("Hide list", "Listeyi gizle")
                TapHandler {
                    onTapped: browse.overlayOpen = false
                }
            }
            Rectangle {
                objectName: "browseOverlaySidebar"
                visible: !browse.wide && browse.overlayOpen
                width: 260
                height: parent.height
                color: AppPalette.surfaceHigh

                BrowseSidebar {
                    anchors.fill: parent
                    rows: controller.rows
                    selectedId: controller.cat
                    onPicked: id => browse.selectCat(id)
                }
            }
        }
    }

    EmptyStateAction {
        id: emptyAction
        label: controller.emptyState.actionLabel ?? ""
        onPressed: browse._emptyAction()
    }

    CatalogRefresh {
        id: refresher
        view: browse
    }

    // No account, or nothing in its catalogue: the catalogue's state.
    Column {
        anchors.fill: parent
        visible: !controller.hasList

        RefreshStrip {
            width: parent.width
        }
        CatalogStateView {
            width: parent.width
            height: parent.height
        }
    }
}
