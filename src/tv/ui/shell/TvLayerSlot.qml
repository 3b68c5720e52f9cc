import QtQuick
import Zelvo.Tv.Shell

// One layer of the root view, found by its page-table name, around the
// child. A layer file's root takes the child as `default property
// Component child` and makes it itself; it reaches the root navigator and
// its route observer through TvNav. Without an entry (the layer is not
// built yet) the child stands here in its place.
FocusScope {
    id: slot

    property string name
    default property Component child
    readonly property Item made: _made

    property Item _made: null

    // Made here rather than by Loaders: a Loader of Qt 6.4 cannot make a
    // component bound to the file that declared it.
    Component.onCompleted: {
        const url = TvNav.pageUrl(slot.name);
        let layer = null;
        if (url.toString() !== "") {
            const component = Qt.createComponent(url);
            if (component.status === Component.Ready)
                layer = component.createObject(slot, { child: slot.child });
            else
                console.warn("[ZELVO][tv] the layer", slot.name, "did not load:", component.errorString());
        }
        slot._made = layer ? layer : (slot.child ? slot.child.createObject(slot) : null);
        if (!slot._made)
            return;
        slot._made.anchors.fill = slot;
        slot._made.focus = true;
    }
}
