pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell

// A browse section: "live" (tab 1), "movie" (tab 2) or "series" (tab 3).
// It takes the search and the category handed to its section and clears a
// search on back.
PlaceholderPage {
    id: browse
    objectName: "browseScreen:" + section
    // The registered handler, the same value to unregister.
    property var _backHandler: null
    title: section === "live" ? L10n.pick("Live", "Canlı")
         : section === "movie" ? L10n.pick("Movies", "Filmler") : L10n.pick("Series", "Diziler")

    required property string section
    readonly property int tab: section === "live" ? 1 : section === "movie" ? 2 : 3
    property string query
    property string category

    function _setQuery(text: string) {
        browse.query = text;
    }

    function _onBack(): bool {
        if (search.text.length > 0 || browse.query.length > 0) {
            search.clear();
            search.focus = false;
            browse._setQuery("");
            return true;
        }
        return false;
    }

    function _onPendingQuery() {
        const pending = ShellNav.pendingQuery;
        if (!pending || pending.section !== browse.section)
            return;
        ShellNav.pendingQuery = null;
        search.text = pending.query;
        browse._setQuery(pending.query);
    }

    function _onPendingCategory() {
        const pending = ShellNav.pendingCategory;
        if (!pending || pending.section !== browse.section)
            return;
        ShellNav.pendingCategory = null;
        if (search.text.length > 0 || browse.query.length > 0) {
            search.clear();
            browse._setQuery("");
        }
        browse.category = pending.category;
    }

    TextField {
        id: search
        objectName: "browseSearchField"
        anchors { top: parent.top; horizontalCenter: parent.horizontalCenter; topMargin: 24 }
        width: Math.min(480, parent.width - 48)
        placeholderText: L10n.pick("Search", "Ara")
        onAccepted: browse._setQuery(text)
    }

    Connections {
        target: ShellNav
        function onPendingQueryChanged() { browse._onPendingQuery(); }
        function onPendingCategoryChanged() { browse._onPendingCategory(); }
    }

    Component.onCompleted: {
        browse._backHandler = ShellNav.registerBack(browse.tab, browse._onBack);
        browse._onPendingQuery();
        Qt.callLater(browse._onPendingCategory);
    }
    Component.onDestruction: ShellNav.unregisterBack(browse.tab, browse._backHandler)
}
