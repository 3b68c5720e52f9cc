pragma Singleton
import QtQuick

// The one way views ask a yes/no question, report an outcome and open a
// bottom sheet. `anchor` is any item of the window to show them in: the
// dialog and the sheet go into that window's popup overlay, the message
// bar to its bottom edge.
//
// A singleton that imported its own module would depend on every other
// singleton of it, and they on it; so this one imports nothing of the
// module and hands each call to DialogsLauncher, loaded on first use.
QtObject {
    id: dialogs

    // How long a message bar stays.
    readonly property int toastMs: 3000

    property QtObject _launcher: null

    function _impl() {
        if (!_launcher) {
            const component = Qt.createComponent(Qt.resolvedUrl("DialogsLauncher.qml"))
            if (component.status !== Component.Ready) {
                console.warn("AppDialogs:", component.errorString())
                return null
            }
            // Parented to the singleton, so it lives as long.
            _launcher = component.createObject(dialogs, { toastMs: dialogs.toastMs })
        }
        return _launcher
    }

    // done(bool): true only when the yes button closed the dialog; the no
    // button, a press outside and Escape give false. Empty yes/no texts
    // take "Yes"/"No"; destructive colours the yes button as dangerous.
    function confirm(anchor, title, message, yes, no, destructive, done) {
        return _impl().confirm(anchor, title, message, yes, no, destructive, done)
    }

    // A message bar for toastMs; it replaces the one the window shows.
    // Without a window the message is dropped.
    function toast(anchor, message, isError) {
        return _impl().toast(anchor, message, isError)
    }

    // Opens component (with properties) as a bottom sheet. The sheet's
    // content closes it with a value by emitting closeSheet(value); done
    // gets that value, or undefined when the sheet was closed otherwise
    // (close button, pull-down, a press outside, Escape). A content that
    // sets canPop to false cannot be closed except by closeSheet.
    function showAppSheet(anchor, component, properties, done) {
        return _impl().showAppSheet(anchor, component, properties, done)
    }

    // Takes the keyboard focus out of the text field that has it, if any.
    function hideKeyboard() {
        _impl().hideKeyboard()
    }
}
