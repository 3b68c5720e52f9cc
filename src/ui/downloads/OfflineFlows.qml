pragma Singleton
import QtQuick
import Zelvo.Kit

// The download flows other areas call: the terms asked once before the
// first download, and the destination sheet. Imports nothing of its own
// module (a singleton that did would depend on every other one of it).
QtObject {
    id: flows

    function _make(file) {
        const component = Qt.createComponent(Qt.resolvedUrl(file))
        if (component.status !== Component.Ready)
            console.warn("OfflineFlows:", component.errorString())
        return component.status === Component.Ready ? component : null
    }

    // done(bool): true when the terms were accepted now or earlier.
    function ensureOfflineTerms(anchor, done) {
        const component = _make("OfflineTermsDialog.qml")
        const layer = component ? DialogsHost.layerFor(anchor) : null
        if (!layer) {
            if (done) done(false)
            return null
        }
        const dialog = component.createObject(layer, { parent: layer })
        dialog.answered.connect(accepted => {
            dialog.destroy()
            if (done) done(accepted)
        })
        dialog.start()
        return dialog
    }

    // done(choice): {serverId, serverName, folder} (serverId "" for this
    // device), or null when the sheet was cancelled or dismissed.
    function pickDownloadDestination(anchor, folder, preselected, forDefault, done) {
        const component = _make("DestinationSheet.qml")
        if (!component) {
            if (done) done(null)
            return null
        }
        return AppDialogs.showAppSheet(anchor, component, {
            folder: folder ?? "",
            preselected: preselected ?? "",
            forDefault: forDefault === true
        }, value => {
            if (done) done(value === undefined || value === null ? null : value)
        })
    }

    // done(action): "pause", "list", "cancel", or null when dismissed.
    function askManage(anchor, done) {
        const component = _make("OfflineManageSheet.qml")
        if (!component) {
            if (done) done(null)
            return null
        }
        return AppDialogs.showAppSheet(anchor, component, {}, value => {
            if (done) done(value === undefined ? null : value)
        })
    }
}
