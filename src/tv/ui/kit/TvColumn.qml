import QtQuick
import Zelvo.Tv.Kit

// A focus group with its own Left and Right: leftTarget / rightTarget are
// functions answering the Item to focus (or null). When one answers an
// item that is in a window, that item takes the focus and the key goes no
// further; otherwise the key moves the focus as usual.
Item {
    id: group

    property var leftTarget: null
    property var rightTarget: null
    default property alias content: holder.data

    TvFocus.group: true
    implicitWidth: holder.children.length > 0 ? holder.children[0].implicitWidth : 0
    implicitHeight: holder.children.length > 0 ? holder.children[0].implicitHeight : 0

    function _jump(target): bool {
        if (typeof target !== "function")
            return false;
        const item = target();
        if (!item || !item.Window.window)
            return false;
        item.forceActiveFocus();
        return true;
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Left)
            event.accepted = group._jump(group.leftTarget);
        else if (event.key === Qt.Key_Right)
            event.accepted = group._jump(group.rightTarget);
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
