import QtQuick
import Zelvo.Tv.Kit
import Zelvo.Tv.Shell

// A view of another area, made by its page-table name with the given
// properties while active; nothing, and no room taken, while that area
// has no entry (it is not built yet). It sizes itself to the view made.
Item {
    id: slot

    property string name
    property var properties: ({})
    property bool active: true
    readonly property Item made: _made

    property Item _made: null

    visible: _made !== null
    implicitWidth: _made ? _made.implicitWidth : 0
    implicitHeight: _made ? _made.implicitHeight : 0
    width: implicitWidth
    height: implicitHeight

    onActiveChanged: _update()
    Component.onCompleted: _update()

    function _update() {
        if (!slot.active) {
            if (slot._made) {
                // The focus goes to a control beside it rather than nowhere.
                if (slot._made.activeFocus && !TvFocusNav.move(slot._made, Qt.Key_Left))
                    TvFocusNav.move(slot._made, Qt.Key_Right);
                slot._made.destroy();
                slot._made = null;
            }
            return;
        }
        if (slot._made)
            return;
        const url = TvNav.pageUrl(slot.name);
        if (url.toString() === "")
            return;
        // Made here rather than by a Loader: a Loader of Qt 6.4 cannot make
        // a component bound to the file that declared it.
        const component = Qt.createComponent(url);
        if (component.status !== Component.Ready) {
            console.warn("[ZELVO][tv] the view", slot.name, "did not load:", component.errorString());
            return;
        }
        slot._made = component.createObject(slot, slot.properties);
    }
}
