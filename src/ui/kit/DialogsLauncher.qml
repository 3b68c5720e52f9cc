pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit

// The work behind the AppDialogs singleton (see there), loaded by it on
// first use.
QtObject {
    id: dialogs

    // How long a message bar stays.
    property int toastMs: 3000

    readonly property Component _confirmDialog: Component { ConfirmDialog {} }
    readonly property Component _toast: Component { Toast {} }
    readonly property Component _sheet: Component { AppSheet {} }

    // done(bool): true only when the yes button closed the dialog; the no
    // button, a press outside and Escape give false. Empty yes/no texts
    // take "Yes"/"No"; destructive colours the yes button as dangerous.
    function confirm(anchor, title, message, yes, no, destructive, done) {
        const layer = DialogsHost.layerFor(anchor)
        if (!layer) {
            if (done)
                done(false)
            return null
        }
        const dialog = dialogs._confirmDialog.createObject(layer, {
            parent: layer,
            title: title ?? "",
            message: message ?? "",
            yesText: yes ? yes : L10n.pick("Yes", "Evet"),
            noText: no ? no : L10n.pick("No", "Hayır"),
            destructive: destructive === true
        }) as ConfirmDialog
        dialog.answered.connect(confirmed => {
            dialog.destroy()
            if (done)
                done(confirmed)
        })
        dialog.open()
        return dialog
    }

    // A message bar for toastMs; it replaces the one the window shows.
    // Without a window the message is dropped.
    function toast(anchor, message, isError) {
        const layer = DialogsHost.layerFor(anchor)
        if (!layer)
            return null
        const children = layer.children
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (child.objectName === "appToast") {
                child.visible = false
                child.destroy()
            }
        }
        return dialogs._toast.createObject(layer, {
            text: message ?? "",
            error: isError === true,
            durationMs: dialogs.toastMs
        })
    }

    // Opens component (with properties) as a bottom sheet. The sheet's
    // content closes it with a value by emitting closeSheet(value); done
    // gets that value, or undefined when the sheet was closed otherwise
    // (close button, pull-down, a press outside, Escape). A content that
    // sets canPop to false cannot be closed except by closeSheet.
    function showAppSheet(anchor, component, properties, done) {
        const layer = DialogsHost.layerFor(anchor)
        if (!layer || !component) {
            if (done)
                done(undefined)
            return null
        }
        const sheet = dialogs._sheet.createObject(layer, {
            parent: layer,
            sheetComponent: component,
            sheetProperties: properties ?? {}
        }) as AppSheet
        sheet.finished.connect(value => {
            sheet.destroy()
            if (done)
                done(value)
        })
        sheet.open()
        return sheet
    }

    // Takes the keyboard focus out of the text field that has it, if any.
    function hideKeyboard() {
        DialogsHost.hideKeyboard()
    }
}
