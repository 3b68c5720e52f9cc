import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// Hides the application and shows the launch gate's page while the adult
// lock's launch gate is up. When the gate is up at launch the application
// is not built until it first goes down; afterwards it stays alive, hidden
// and without focus, under every later gate, with its pages and state. As
// the gate rises every dialog closes; when it goes, the control that had
// the focus before has it again.
Item {
    id: layer
    objectName: "tvAdultGateLayer"

    // The application, built on demand.
    default property Component child
    property Component gate: Component {
        TvAdultGate {}
    }
    // Drawn over the application and under the gate page (the message bar).
    property alias underGate: underGateHost.data
    readonly property Item childItem: _childItem

    property bool _up: false
    property bool _built: false
    property Item _focusBefore: null
    property Item _childItem: null
    property Item _gatePage: null

    // Made here rather than by Loaders: a Loader of Qt 6.4 cannot make a
    // component bound to the file that declared it.
    function _sync(): void {
        if (_built && !_childItem && child) {
            _childItem = child.createObject(appHost);
            if (_childItem) {
                _childItem.anchors.fill = appHost;
                _childItem.focus = true;
            }
        }
        if (_up && !_gatePage) {
            _gatePage = gate.createObject(gateHost);
            _gatePage.anchors.fill = gateHost;
            _gatePage.forceActiveFocus();
        } else if (!_up && _gatePage) {
            const page = _gatePage;
            _gatePage = null;
            page.visible = false;
            page.destroy();
        }
    }

    Component.onCompleted: {
        _up = LaunchGate.raised;
        _built = !_up;
        _sync();
    }

    FocusScope {
        id: appHost
        objectName: "tvAdultGateChild"
        anchors.fill: parent
        // Hidden items are not painted and take neither focus nor input.
        visible: !layer._up
        enabled: !layer._up
        focus: !layer._up
    }

    Item {
        id: underGateHost
        anchors.fill: parent
    }

    FocusScope {
        id: gateHost
        anchors.fill: parent
        visible: layer._up
        focus: layer._up
    }

    Connections {
        target: LaunchGate
        function onRaisedChanged() {
            const up = LaunchGate.raised;
            if (up === layer._up)
                return;
            if (up) {
                layer._focusBefore = layer.Window.activeFocusItem;
                // Dialogs live in the window's overlay, above any page: the
                // gate would not hide them.
                DialogsHost.closePopups(layer);
            }
            layer._up = up;
            if (!up)
                layer._built = true;
            layer._sync();
            if (up)
                return;
            const node = layer._focusBefore;
            layer._focusBefore = null;
            if (node)
                Qt.callLater(() => {
                    if (node && node.Window.window && node.visible && node.enabled)
                        node.forceActiveFocus();
                });
        }
    }
}
