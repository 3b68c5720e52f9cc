pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit
import Zelvo.Shell
import Zelvo.Browse

// The shared item actions of the grids and rows: the action sheet of one
// item, the folder picker of My List, and the one-line text prompt. What
// they offer and do is ItemActionRules'; these open the sheets, ask, and
// report the outcome with a toast while the caller is still shown.
QtObject {
    id: actions

    readonly property Component _actionsSheet: Component { ItemActionsSheet {} }
    readonly property Component _pickerSheet: Component { FolderPickerSheet {} }
    readonly property Component _prompt: Component { TextPromptDialog {} }

    function _toast(anchor, text, isError) {
        if (text !== "" && Nav.isMounted(anchor))
            AppDialogs.toast(anchor, text, isError === true);
    }

    // The sheet of actions on one item; done() once it closed and its
    // action ran. currentFolder: the My List folder it is shown in, or "";
    // list: the item keys shown around it.
    function showItemActions(anchor, key, currentFolder, list, done) {
        const plan = ItemActionRules.sheetOf(key, currentFolder ?? "", list ?? []);
        if (!plan.tiles) {
            if (done)
                done();
            return;
        }
        const wasFavorite = plan.favorite === true;
        AppDialogs.showAppSheet(anchor, actions._actionsSheet, { plan: plan }, action => {
            actions._runAction(anchor, key, action, wasFavorite, currentFolder ?? "", list ?? [], done);
        });
    }

    function _runAction(anchor, key, action, wasFavorite, currentFolder, list, done) {
        const finish = () => { if (done) done(); };
        if (action === undefined) {
            finish();
        } else if (action === "addToList") {
            actions.pickFolderAndAdd(anchor, [key], "", finish);
        } else if (action === "move") {
            actions.pickFolderAndAdd(anchor, [key], currentFolder, finish);
        } else if (action === "markWatched" || action === "markUnwatched" || action === "markAllWatched"
                   || action === "markAllUnwatched") {
            const watched = action === "markWatched" || action === "markAllWatched";
            WatchMarks.setItemWatched(anchor, key, watched, ok => {
                if (ok)
                    actions._toast(anchor, watched ? L10n.pick("Marked as watched", "İzlendi olarak işaretlendi")
                                                   : L10n.pick("Marked as unwatched", "İzlenmedi olarak işaretlendi"));
                else
                    actions._toast(anchor, L10n.pick("Couldn't load the episodes. Try again.",
                                                     "Bölümler yüklenemedi. Yeniden deneyin."), true);
                finish();
            });
        } else {
            actions._toast(anchor, ItemActionRules.run(action, key, wasFavorite, currentFolder, list));
            finish();
        }
    }

    // Chooses a My List folder (Favorites, a folder, or a new one) and adds
    // the keys to it, or moves them there from moveFrom.
    function pickFolderAndAdd(anchor, keys, moveFrom, done) {
        const store = ItemActionRules.openStore();
        const from = moveFrom ?? "";
        if (!store) {
            if (done)
                done();
            return;
        }
        const sheet = AppDialogs.showAppSheet(anchor, actions._pickerSheet,
                                              { plan: ItemActionRules.pickerOf(store, from) }, folderId => {
            if (folderId !== undefined) {
                const text = ItemActionRules.addToFolder(store, folderId, keys, from);
                actions._toast(anchor, text);
            }
            if (done)
                done();
        });
        if (!sheet || !sheet.content)
            return;
        sheet.content.newFolder.connect(() => {
            actions.askText(anchor, L10n.pick("New folder", "Yeni klasör"), L10n.pick("Folder name", "Klasör adı"),
                            "", name => {
                if (name === undefined || name.trim() === "")
                    return;
                const id = ItemActionRules.createFolder(store, name);
                if (id !== "" && sheet.opened)
                    sheet.closeWith(id);
            });
        });
    }

    // done(text) with the text as typed, or undefined when cancelled.
    function askText(anchor, title, label, initial, done) {
        const layer = DialogsHost.layerFor(anchor);
        if (!layer) {
            done(undefined);
            return;
        }
        const dialog = actions._prompt.createObject(layer, {
            parent: layer,
            title: title,
            label: label,
            initial: initial ?? ""
        });
        dialog.answered.connect(text => {
            dialog.destroy();
            done(text);
        });
        dialog.open();
    }
}
