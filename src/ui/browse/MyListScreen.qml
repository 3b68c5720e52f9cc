pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit
import Zelvo.Shell
import Zelvo.Browse

// The My List section (tab 4): one folder of the open account at a time
// (Favorites or a user folder) as a grid, with search, sort and an edit
// mode; the folder column (wide) or the folder picker (narrow) chooses the
// folder and leads to Watched, Following and Downloads. MyListController
// holds the view state and works out the lists; dialogs, sheets and page
// moves are here.
Item {
    id: myList
    objectName: "myListScreen"

    readonly property MyListController myListController: controller
    readonly property bool wide: Window.width >= 600
    property bool mounted: true
    // The registered handler, the same value to unregister.
    property var _backHandler: null

    MyListController {
        id: controller
    }

    AccountBound {
        id: bound
        listenables: ["listsVersion", "followsVersion", "historyVersion"]
        onAccountChanged: {
            search.clear();
            controller.accountChanged();
        }
        onAccountData: controller.recompute()
    }

    ItemActions {
        id: actions
    }

    readonly property Component _folderSheet: Component { FolderMenuSheet {} }

    function _onBack(): bool {
        if (controller.editing) {
            controller.leaveEditing();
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

    function _shown(): bool {
        return myList.mounted && Nav.isMounted(myList);
    }

    function pick(value: string) {
        const reserved = controller.pick(value);
        if (reserved === "__new")
            myList.newFolder();
        else if (reserved === "__watched")
            Nav.openWatched(myList);
        else if (reserved === "__following")
            Nav.openFollows(myList);
        else if (reserved === "__downloads")
            Nav.openDownloads(myList);
    }

    function newFolder() {
        const store = ItemActionRules.openStore();
        if (!store)
            return;
        actions.askText(myList, L10n.pick("New folder", "Yeni klasör"), L10n.pick("Folder name", "Klasör adı"), "",
                        name => {
            if (name !== undefined && myList._shown())
                controller.createFolder(store, name);
        });
    }

    function folderMenu(folder, position: int, count: int) {
        AppDialogs.showAppSheet(myList, myList._folderSheet,
                                { answers: controller.folderMenu(position, count) }, answer => {
            if (answer === undefined || !myList._shown())
                return;
            if (answer === "rename") {
                actions.askText(myList, L10n.pick("Rename", "Yeniden adlandır"),
                                L10n.pick("Folder name", "Klasör adı"), folder.name, name => {
                    if (name !== undefined)
                        controller.renameFolder(folder.id, name);
                });
            } else if (answer === "up" || answer === "down") {
                controller.moveFolder(position, answer === "up" ? -1 : 1);
            } else if (answer === "delete") {
                AppDialogs.confirm(myList, L10n.pick("Delete \"" + folder.name + "\"?", "\"" + folder.name + "\" silinsin mi?"),
                                   L10n.pick("The folder is deleted; its channels/movies/series stay in your catalog.",
                                             "Klasör silinir; içindeki kanal/film/diziler kataloğunuzda kalır."),
                                   L10n.pick("Delete", "Sil"), "", true, yes => {
                    if (yes)
                        controller.deleteFolder(folder.id);
                });
            }
        });
    }

    function _open(key: string) {
        if (key.startsWith("live:"))
            Nav.openChannel(myList, key, controller.channelKeys());
        else
            Nav.openItem(myList, key, controller.itemKeys());
    }

    function _moveOrCopy(move: bool) {
        actions.pickFolderAndAdd(myList, controller.selected, move ? controller.folder : "", () => {
            if (myList._shown())
                controller.clearSelection();
        });
    }

    Component.onCompleted: myList._backHandler = ShellNav.registerBack(4, myList._onBack)
    Component.onDestruction: {
        myList.mounted = false;
        ShellNav.unregisterBack(4, myList._backHandler);
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    Column {
        id: page
        anchors.fill: parent
        visible: controller.hasStore

        Item {
            id: toolbar
            objectName: "myListToolbar"
            width: parent.width
            height: 52

            Row {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 8
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 4

                FolderPickerButton {
                    id: picker
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !myList.wide
                    width: visible ? implicitWidth : 0
                    controller: controller
                    onPicked: value => myList.pick(value)
                }
                SearchField {
                    id: search
                    objectName: "myListSearchField"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(120, parent.width - x - tail.width - parent.spacing)
                    hint: L10n.pick("Search My List", "Listemde ara")
                    onChanged: text => controller.setQuery(text)
                }
                Row {
                    id: tail
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    SortButton {
                        objectName: "myListSort"
                        mode: controller.sort
                        onSelected: mode => controller.setSort(mode)
                    }
                    ToolIcon {
                        objectName: "myListEditToggle"
                        iconName: controller.editing ? "check" : "playlist_add_check"
                        active: controller.editing
                        tooltip: controller.editing ? L10n.pick("Done editing", "Düzenlemeyi bitir")
                                                    : L10n.pick("Edit / reorder", "Düzenle / sırala")
                        onClicked: controller.toggleEditing()
                    }
                }
            }
        }

        RefreshStrip {
            width: parent.width
        }

        Item {
            id: body
            objectName: "myListBody"
            width: parent.width
            height: Math.max(0, page.height - y)
            clip: true

            FolderColumn {
                id: folders
                visible: myList.wide
                width: visible ? 220 : 0
                height: parent.height
                controller: controller
                onPicked: value => myList.pick(value)
                onMenuAsked: (folder, position, count) => myList.folderMenu(folder, position, count)
            }
            Rectangle {
                visible: myList.wide
                x: folders.width
                width: 1
                height: parent.height
                color: AppPalette.border
            }

            Item {
                id: content
                x: myList.wide ? folders.width + 1 : 0
                width: parent.width - x
                height: parent.height

                CatalogStateView {
                    anchors.fill: parent
                    visible: controller.catalogEmpty
                }

                BrowseGrid {
                    id: grid
                    objectName: "myListGrid"
                    anchors.fill: parent
                    visible: !controller.catalogEmpty && !controller.editing && controller.items.count > 0
                    items: controller.items
                    generation: controller.generation
                    gridColumns: controller.gridColumns
                    revision: bound.revision
                    onOpened: key => myList._open(key)
                    onMenuAsked: key => actions.showItemActions(myList, key, controller.folder, controller.itemKeys())
                }

                MyListEditList {
                    anchors.fill: parent
                    visible: !controller.catalogEmpty && controller.editing && controller.items.count > 0
                    controller: controller
                    onMoveAsked: myList._moveOrCopy(true)
                    onCopyAsked: myList._moveOrCopy(false)
                }

                EmptyState {
                    objectName: "myListNoResults"
                    anchors.fill: parent
                    visible: !controller.catalogEmpty && controller.items.count === 0 && controller.query !== ""
                    icon: "search_off"
                    message: L10n.pick("No results", "Sonuç yok")
                    action: clearAction
                }
                EmptyState {
                    objectName: "myListEmptyFolder"
                    anchors.fill: parent
                    visible: !controller.catalogEmpty && controller.items.count === 0 && controller.query === ""
                    icon: "folder_open"
                    message: L10n.pick("This folder is empty.\nLong-press a channel, movie or series and choose \"Add to My List\" to add it here.",
                                       "Bu klasör boş.\nKanal, film veya dizilere uzun basıp \"Listeme ekle\" diyerek buraya ekleyebilirsiniz.")
                }
            }
        }
    }

    EmptyStateAction {
        id: clearAction
        label: L10n.pick("Clear", "Temizle")
        icon: "close"
        onPressed: {
            search.clear();
            controller.setQuery("");
        }
    }

    // No account: loading, or the invitation to add one.
    CatalogStateView {
        anchors.fill: parent
        visible: !controller.hasStore
        status: CatalogViews.status === "loading" ? "loading" : "noAccount"
        message: L10n.pick("Add an IPTV account to save favorites and your own folders.",
                           "Favorileri ve kendi klasörlerinizi kaydetmek için bir IPTV hesabı ekleyin.")
    }
}
