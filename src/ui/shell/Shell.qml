import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell

// The desktop shell: seven sections, offered by a side rail when the
// window is at least 600 wide and by a bottom bar below that, where
// Settings and Home Media open as pushed pages instead. A section's page is
// made on its first visit and kept alive. The shell's route takes a back
// step through ShellNav (the tab's handler, else Home), and the shell opens
// the targets of tapped notifications.
Item {
    id: shell
    objectName: "shell"
    anchors.fill: parent

    readonly property bool wide: Window.width >= NavRail.wideWidth
    property bool fixScheduled: false
    property bool mounted: true
    // Linear factor of the platform's text size.
    property real textScale: 1.0

    // The section pages by name: they live in the areas above the shell.
    readonly property var _pages: [
        { page: "HomeScreen", properties: {} },
        { page: "BrowseScreen", properties: { section: "live" } },
        { page: "BrowseScreen", properties: { section: "movie" } },
        { page: "BrowseScreen", properties: { section: "series" } },
        { page: "MyListScreen", properties: {} },
        { page: "SettingsPage", properties: {} },
        { page: "ServerScreen", properties: {} }
    ]
    // The navigator of the shell's route, known once the route is in place.
    property StackView _navigator: null

    // Only while the shell's route is on top (a player over it keeps the
    // tab as it is).
    function _mayFixNarrow(): bool {
        return Nav.onTopRoute(shell);
    }

    // A narrow window has no place for Settings and Home Media: show Home
    // in the bar and push the page, once, after this frame.
    function _checkNarrow() {
        const tab = ShellNav.tab;
        if (shell.wide || (tab !== 5 && tab !== 6) || shell.fixScheduled || !shell._mayFixNarrow())
            return;
        shell.fixScheduled = true;
        Qt.callLater(shell._fixNarrowTab, tab);
    }

    function _fixNarrowTab(tab: int) {
        shell.fixScheduled = false;
        if (!shell.mounted || ShellNav.tab !== tab || shell.wide || !shell._mayFixNarrow())
            return;
        ShellNav.tab = 0;
        Nav.push(shell, tab === 6 ? "ServerScreen" : "SettingsPage", {});
    }

    onWideChanged: shell._checkNarrow()

    Connections {
        target: ShellNav
        function onTabChanged() { shell._checkNarrow(); }
    }

    Connections {
        target: shell._navigator
        function onCurrentItemChanged() { shell._checkNarrow(); }
    }

    // The pages' background. Without a backdrop it is the window's own
    // colour, to which the window is cleared before every frame: it is drawn
    // then only while its colour moves, as painting every pixel a second
    // time cost a software renderer (llvmpipe) 3.5 ms or more a frame.
    Rectangle {
        objectName: "shellBackground"
        anchors.fill: parent
        color: AppTheme.pageBackground
        visible: AppTheme.backdrop || fade.running
                 || !Qt.colorEqual(color, shell.Window.window ? shell.Window.window.color : "transparent")

        Behavior on color {
            ColorAnimation {
                id: fade
                duration: 200
            }
        }
    }

    Loader {
        id: rail
        active: shell.wide
        height: parent.height
        sourceComponent: ShellRail {
            tab: ShellNav.tab
            textScale: shell.textScale
            onPicked: tab => ShellNav.tab = tab
        }
    }

    Rectangle {
        objectName: "shellRailDivider"
        visible: shell.wide
        x: rail.width
        width: 1
        height: parent.height
        color: AppPalette.border
    }

    Item {
        id: pageArea
        objectName: "shellPages"
        x: shell.wide ? rail.width + 1 : 0
        width: parent.width - x
        height: parent.height - (shell.wide ? 0 : bar.height)

        Repeater {
            model: 7
            delegate: Loader {
                id: page
                required property int index
                // Set on the first visit, never from "active" itself (that
                // would be a binding loop).
                property bool visited: false
                objectName: "shellPage" + index
                anchors.fill: parent
                active: page.visited || ShellNav.tab === page.index
                visible: ShellNav.tab === page.index
                focus: visible

                function _markVisited() {
                    if (ShellNav.tab === page.index)
                        page.visited = true;
                }

                Connections {
                    target: ShellNav
                    function onTabChanged() { page._markVisited(); }
                }
                Component.onCompleted: {
                    // Made when the loader first becomes active.
                    const entry = shell._pages[page.index];
                    page.setSource(Nav.pageUrl(entry.page), entry.properties);
                    page._markVisited();
                }
            }
        }
    }

    Loader {
        id: bar
        active: !shell.wide
        anchors.bottom: parent.bottom
        width: parent.width
        height: active ? 64 : 0
        sourceComponent: ShellBar {
            tab: ShellNav.tab
            onPicked: tab => ShellNav.tab = tab
        }
    }

    ShellNotifications {
        shell: shell
    }

    Component.onCompleted: {
        shell._navigator = Nav.navigatorOf(shell) as StackView;
        ShellNav.tab = 0;
        shell._checkNarrow();
    }
    Component.onDestruction: shell.mounted = false
}
