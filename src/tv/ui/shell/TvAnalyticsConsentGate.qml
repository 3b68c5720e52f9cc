import QtQuick
import QtQuick.Controls
import Zelvo.Tv.Kit
import Zelvo.Tv.Shell

// The root navigator's first page: the home page ("TvHomeScreen" of the
// page table) under the usage-statistics question. On a first run the
// welcome page stands in its place until it is answered; on a later run
// without an answer the consent dialog comes once, no sooner than the
// delay, at a frame in which this page alone is shown (no page above it,
// no dialog open) and the mini window plays nothing.
FocusScope {
    id: gate
    objectName: "tvAnalyticsConsentGate"

    property int delayMs: 2000
    readonly property Item shown: _shown

    property Item _shown: null
    readonly property StackView _navigator: gate.StackView.view

    // Made here rather than by Loaders: a Loader of Qt 6.4 cannot make a
    // component bound to the file that declared it.
    function _sync(): void {
        const welcome = consent.firstRun;
        const showsWelcome = _shown !== null && _shown.objectName === "tvAnalyticsWelcome";
        if (_shown && showsWelcome === welcome)
            return;
        if (_shown) {
            const old = _shown;
            _shown = null;
            old.visible = false;
            old.destroy();
        }
        const component = welcome ? welcomePage : Qt.createComponent(TvNav.pageUrl("TvHomeScreen"));
        if (component.status !== Component.Ready) {
            console.warn("[ZELVO][tv] the home page did not load:", component.errorString());
            return;
        }
        _shown = component.createObject(holder);
        if (!_shown)
            return;
        if (welcome)
            _shown.done.connect(() => consent.done());
        _shown.anchors.fill = holder;
        _shown.focus = true;
    }

    Component {
        id: welcomePage
        TvAnalyticsWelcome {}
    }

    AnalyticsConsentGateState {
        id: consent
        view: gate
        delayMs: gate.delayMs
        routeOnTop: (!gate._navigator || gate._navigator.depth === 1) && TvDialogs.openCount === 0
        onFirstRunChanged: gate._sync()
        onAskConsent: TvAnalyticsConsent.showDialog(gate)
    }

    FocusScope {
        id: holder
        anchors.fill: parent
        focus: true
    }

    Component.onCompleted: _sync()
}
