import QtQuick
import Zelvo.Kit
import Zelvo.Shell

// The My List section (tab 4).
PlaceholderPage {
    id: myList
    objectName: "myListScreen"
    // The registered handler, the same value to unregister.
    property var _backHandler: null
    title: L10n.pick("My List", "Listem")

    function _onBack(): bool {
        return false;
    }

    Component.onCompleted: myList._backHandler = ShellNav.registerBack(4, myList._onBack)
    Component.onDestruction: ShellNav.unregisterBack(4, myList._backHandler)
}
