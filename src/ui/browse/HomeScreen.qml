pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell

// The Home section (tab 0). Its search field tells the shell whether a
// back step has a search to undo.
PlaceholderPage {
    id: home
    objectName: "homeScreen"
    // The registered handler, the same value to unregister.
    property var _backHandler: null
    title: L10n.pick("Home", "Ana Sayfa")

    function _clearSearch() {
        search.clear();
        search.focus = false;
    }

    function _onBack(): bool {
        if (search.text.length > 0) {
            home._clearSearch();
            return true;
        }
        return false;
    }

    TextField {
        id: search
        objectName: "homeSearchField"
        anchors { top: parent.top; horizontalCenter: parent.horizontalCenter; topMargin: 24 }
        width: Math.min(480, parent.width - 48)
        placeholderText: L10n.pick("Search", "Ara")
        onTextChanged: ShellNav.homeCanUndo = text.length > 0
    }

    Component.onCompleted: home._backHandler = ShellNav.registerBack(0, home._onBack)
    Component.onDestruction: {
        ShellNav.unregisterBack(0, home._backHandler);
        ShellNav.homeCanUndo = false;
    }
}
