pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Devices
import Zelvo.Kit
import Zelvo.Shell
import Zelvo.Browse

// The Home section (tab 0): the header with the logo, the account line,
// the search over the whole catalogue and the tool icons; the banners; the
// dashboard rows, or the search rows while a search text is set. What the
// rows hold is worked out by HomeController.
Item {
    id: home
    objectName: "homeScreen"

    readonly property HomeController homeController: controller
    readonly property bool wideHeader: Window.width >= 900
    readonly property real posterWidth: HomeRules.posterWidth(Window.width)
    property bool mounted: true
    // The registered handler, the same value to unregister.
    property var _backHandler: null

    HomeController {
        id: controller
        onChanged: home._rowsChanged()
    }

    AccountBound {
        id: bound
        listenables: ["listsVersion", "historyVersion"]
        onAccountChanged: {
            home._clearSearch();
            controller.rebuild();
        }
        onAccountData: controller.rebuild()
    }

    // Not "actions": inside a row's handlers that name is the row's own
    // list of title actions.
    ItemActions {
        id: itemActions
    }

    CatalogRefresh {
        id: refresher
        view: home
    }

    function _rowsChanged() {
        home._settleRows();
        // A catalogue that arrives later still gets the one autofocus.
        if (controller.hasList)
            Qt.callLater(home._maybeAutofocus);
    }

    // The rows keep their views across rebuilds; what a rebuild would have
    // undone in rows made anew is undone here: the keyboard focus leaves the
    // rows and every row shows its first cards.
    function _settleRows() {
        const focused = home.Window.activeFocusItem;
        let inRows = false;
        for (let up = focused; up; up = up.parent) {
            if (up === rowsColumn) {
                inRows = true;
                break;
            }
        }
        if (inRows) {
            for (let up = focused; up && up !== rowsColumn; up = up.parent) {
                if (up.focus)
                    up.focus = false;
            }
        }
        for (let i = 0; i < rowRepeater.count; ++i) {
            const row = rowRepeater.itemAt(i) as HomeRow;
            if (row)
                row.restart();
        }
    }

    function _maybeAutofocus() {
        if (!home.mounted || !search.visible)
            return;
        const focused = home.Window.activeFocusItem;
        if (SearchAutofocus.claim(controller.focusSearch, controller.hasList, ShellNav.tab, Nav.onTopRoute(home),
                                  DialogsHost.isEditable(focused)))
            search.forceActiveFocus();
    }

    function _clearSearch() {
        search.clearSearch();
        search.focus = false;
        if (controller.query !== "" && home.mounted)
            controller.setQuery("");
    }

    function _onBack(): bool {
        if (search.text.length > 0 || controller.query.length > 0) {
            home._clearSearch();
            return true;
        }
        return false;
    }

    function _openMultiview() {
        Nav.unfocus(home);
        Nav.push(home, "MultiviewScreen", {});
    }

    function _open(row: var, key: string) {
        if (key.startsWith("live:"))
            Nav.openChannel(home, key, controller.channelKeys(row.rowKey));
        else
            Nav.openItem(home, key, controller.itemKeys(row.rowKey));
    }

    function _rowAction(row: var, action: string) {
        switch (action) {
        case "edit":
            Nav.push(home, "HistoryScreen", {});
            break;
        case "clear":
            AppDialogs.confirm(home, L10n.pick("Clear Recently Watched?", "Son İzlenenler temizlensin mi?"),
                               L10n.pick("The list will be emptied. Your resume points (continue watching) are kept.",
                                         "Liste boşaltılacak. Kaldığınız yerler (devam et) korunur."),
                               L10n.pick("Clear", "Temizle"), "", true, yes => {
                                   if (yes)
                                       controller.clearRecent();
                               });
            break;
        case "myList":
            ShellNav.tab = 4;
            break;
        case "seeAll":
            if (row.kind === "channels")
                ShellNav.openSection("live");
            else if (row.kind === "category")
                ShellNav.openCategory(row.categoryId);
            else
                ShellNav.openSection(row.section, search.text);
            break;
        }
    }

    function _sectionCard(key: string) {
        if (key === "media")
            Nav.openHomeMedia(home);
        else
            ShellNav.openSection(key);
    }

    Component.onCompleted: {
        home._backHandler = ShellNav.registerBack(0, home._onBack);
        Qt.callLater(home._maybeAutofocus);
    }
    Component.onDestruction: {
        home.mounted = false;
        ShellNav.unregisterBack(0, home._backHandler);
        ShellNav.homeCanUndo = false;
    }

    // The first search turns the rows into search rows at once: titles,
    // counts and the field's clear button, in the weights the rows and
    // cards use. Their glyphs are made ready after the page's first frame.
    GlyphWarmup {
        fonts: [Qt.font({ pixelSize: 16 }), Qt.font({ pixelSize: 16, weight: Font.Medium }),
                Qt.font({ pixelSize: 16, weight: Font.DemiBold }), Qt.font({ pixelSize: 16, weight: Font.Bold })]
        icons: ["close", "search_off"]
    }

    Column {
        id: page
        anchors.fill: parent

        Item {
            id: header
            objectName: "homeHeader"
            width: parent.width
            height: home.wideHeader ? 64 : (controller.hasAccount ? 64 + 6 + 40 + 8 : 64)

            Item {
                id: brand
                x: 12
                y: 0
                width: home.wideHeader ? Math.min(280, brandColumn.implicitWidth) : tools.x - x - 8
                height: 64
                clip: true

                Column {
                    id: brandColumn
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, brand.width)
                    spacing: 2

                    AppLogo {
                        id: logo
                        size: 26
                        wordmark: true
                        wordmarkSize: 17
                        // Scaled down to fit the block.
                        scale: Math.min(1, brand.width / Math.max(1, implicitWidth))
                        transformOrigin: Item.Left
                    }
                    Label {
                        objectName: "homeAccountLine"
                        width: Math.min(implicitWidth, brand.width)
                        text: controller.accountText
                        color: AppPalette[controller.accountColour] ?? AppPalette.textMuted
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }

            SearchField {
                id: search
                objectName: "homeSearchField"
                visible: controller.hasAccount
                x: home.wideHeader ? brand.x + brand.width + 12 : 12
                y: home.wideHeader ? 12 : 64 + 6
                width: home.wideHeader ? Math.max(120, tools.x - x - 12) : parent.width - 24
                hint: L10n.pick("Search channels & titles", "Kanal, film, dizi ara")
                shortHint: L10n.pick("Search", "Ara")
                onChanged: text => controller.setQuery(text)
                onTyping: text => controller.prepareQuery(text)
                onTextChanged: ShellNav.homeCanUndo = text.length > 0
            }

            Row {
                id: tools
                x: parent.width - width - 8
                y: 8
                spacing: 0

                ToolIcon {
                    objectName: "homeMultiview"
                    visible: controller.hasAccount
                    iconName: "grid_view"
                    tooltip: L10n.pick("Multiview", "Çoklu Ekran")
                    onClicked: home._openMultiview()
                }
                ToolIcon {
                    objectName: "homeDownloads"
                    iconName: "download"
                    tooltip: L10n.pick("Downloads", "İndirilenler")
                    onClicked: Nav.openDownloads(home)
                }
                ToolIcon {
                    objectName: "homeSettings"
                    // Read again when the window's width changes.
                    visible: home.Window.width >= 0 && !Nav.inWideShell(home)
                    iconName: "settings"
                    tooltip: L10n.pick("Settings", "Ayarlar")
                    onClicked: Nav.openSettings(home)
                }
                HomeMoreMenu {
                    hasAccount: controller.hasAccount
                    refresher: refresher
                }
            }
        }

        RefreshStrip {
            width: parent.width
        }

        CatalogIssueBanners {
            width: parent.width
            showAccountIssue: true
        }

        NewDeviceBanner {
            width: parent.width
        }

        Item {
            id: body
            objectName: "homeBody"
            width: parent.width
            height: Math.max(0, page.height - y)
            clip: true

            Flickable {
                id: scroller
                objectName: "homeRows"
                anchors.fill: parent
                visible: controller.hasList && !controller.noResults
                contentWidth: width
                contentHeight: rowsColumn.implicitHeight + 24
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    implicitWidth: 8
                }

                Column {
                    id: rowsColumn
                    width: scroller.width

                    HomeSectionCards {
                        width: parent.width
                        visible: !controller.searching
                        height: visible ? implicitHeight : 0
                        cardList: controller.sectionCards
                        onPicked: key => home._sectionCard(key)
                    }

                    Repeater {
                        id: rowRepeater
                        model: controller.rowModel
                        delegate: HomeRow {
                            id: rowView
                            width: rowsColumn.width
                            posterWidth: home.posterWidth
                            revision: bound.revision + controller.dataRevision
                            onOpened: key => home._open(rowView, key)
                            onMenuAsked: key => itemActions.showItemActions(home, key, "", [])
                            onActionPressed: action => home._rowAction(rowView, action)
                            onChipPicked: section => controller.selectRecent(section)
                        }
                    }
                }
            }

            EmptyState {
                objectName: "homeNoResults"
                anchors.fill: parent
                visible: controller.noResults
                icon: "search_off"
                title: L10n.pick("No results found", "Sonuç bulunamadı")
                action: EmptyStateAction {
                    label: L10n.pick("Clear", "Temizle")
                    icon: "close"
                    onPressed: home._clearSearch()
                }
            }

            HomeWelcome {
                anchors.fill: parent
                visible: !controller.hasList
            }
        }
    }
}
