pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit

// Keeps a screen of the open account attached to that account's user
// data. Declare it inside the screen and list what to follow
// (`listenables`: "listsVersion", "historyVersion", "langVersion",
// "followsVersion", "ratingsVersion", "adultLock"). onAccountChanged runs
// after the account changed while the screen is shown, onAccountData on
// each followed change; `revision` grows with every rebuild either asks
// for, so bindings that read user data can depend on it. A screen that is
// torn down follows nothing any more.
QtObject {
    id: bound

    property var listenables: []
    readonly property int revision: binding.revision
    readonly property bool hasStore: binding.hasStore
    readonly property string accountId: binding.accountId

    signal accountChanged()
    signal accountData()

    readonly property AccountBinding binding: AccountBinding {
        listenables: bound.listenables
        onAccountChanged: bound.accountChanged()
        onAccountData: bound.accountData()
    }

    // Takes the page of context off its navigator after the current work,
    // unless it is the navigator's first page (a removal: nothing is handed
    // back to whoever pushed it). A page covered by another leaves once it
    // is uncovered: the navigator cannot take a page out from under
    // another.
    function leaveRouteOf(context: Item) {
        Qt.callLater(() => {
            const route = bound.binding.routeOf(context);
            if (route)
                bound._leave(route.stack, route.page);
        });
    }

    function _leave(stack, page) {
        const attempt = () => {
            if (!page || !stack)
                return true;
            if (stack.busy || stack.currentItem !== page)
                return false;
            stack.pop();
            return true;
        };
        if (attempt())
            return;
        const retry = () => {
            if (!attempt())
                return;
            stack.busyChanged.disconnect(retry);
            stack.currentItemChanged.disconnect(retry);
        };
        stack.busyChanged.connect(retry);
        stack.currentItemChanged.connect(retry);
    }
}
