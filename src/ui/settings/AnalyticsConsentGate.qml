pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Settings

// The home of the root navigator around the shell: on a first run the
// welcome page that asks for the usage-statistics consent stands in the
// shell's place until it is answered; on a later run without an answer the
// consent dialog comes once, no sooner than the delay and only while this
// route is on top and no player screen is open.
FocusScope {
    id: gate
    objectName: "analyticsConsentGate"

    // The view shown normally, built once the welcome page is done.
    default property Component child
    // Its done() signal hands over to the child.
    property Component firstRunPage: Component {
        AnalyticsWelcomeScreen {}
    }
    property int delayMs: 2000

    property Item _shown: null

    readonly property Component _dialog: Component {
        AnalyticsConsentDialog {}
    }

    // The dialog in the window's popup layer; an answer is stored, a close
    // without one (the adult gate closes every popup) stores nothing.
    function showConsentDialog(anchor: Item): void {
        const layer = DialogsHost.layerFor(anchor);
        if (!layer)
            return;
        const dialog = gate._dialog.createObject(layer, { parent: layer }) as AnalyticsConsentDialog;
        dialog.answered.connect(allowed => {
            AnalyticsConsent.save(allowed, "dialog");
            dialog.destroy();
        });
        dialog.open();
    }

    // Made here rather than by Loaders: a Loader of Qt 6.4 cannot make a
    // component bound to the file that declared it.
    function _sync(): void {
        const welcome = consent.firstRun;
        const showsWelcome = gate._shown !== null && gate._shown.objectName === "analyticsWelcome";
        if (gate._shown && showsWelcome === welcome)
            return;
        if (gate._shown) {
            const old = gate._shown;
            gate._shown = null;
            old.visible = false;
            old.destroy();
        }
        const component = welcome ? gate.firstRunPage : gate.child;
        if (!component)
            return;
        gate._shown = component.createObject(holder);
        if (!gate._shown)
            return;
        if (welcome)
            gate._shown.done.connect(() => consent.done());
        gate._shown.anchors.fill = holder;
        gate._shown.focus = true;
    }

    AnalyticsConsentGateState {
        id: consent
        view: gate
        delayMs: gate.delayMs
        routeOnTop: !gate.StackView.view || gate.StackView.status === StackView.Active
        onFirstRunChanged: gate._sync()
        onAskConsent: gate.showConsentDialog(gate)
    }

    FocusScope {
        id: holder
        anchors.fill: parent
        focus: true
    }

    Component.onCompleted: _sync()
}
