pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Tv.Kit

// The PIN pad: a card with the title, the message, the dots, the message
// line and the keypad, driven by a TvPinPadState. The remote's digit keys
// type and BackSpace or Delete deletes wherever the focus is in the pad;
// the arrows and OK work the keypad.
FocusScope {
    id: pad
    objectName: "tvPinPad"

    required property TvPinPadState padState
    property string title
    property string message

    // Cancel: the pad closes without a result.
    signal cancelled()

    readonly property real f: TvScale.factor
    readonly property real inset: 28 * f

    implicitWidth: 560 * f
    implicitHeight: column.implicitHeight + 2 * inset

    TvSurface.color: AppPalette.surface

    Component.onDestruction: if (padState) padState.dispose()

    Rectangle {
        anchors.fill: parent
        radius: 16 * pad.f
        color: AppPalette.surface
    }

    // Key-down only; their repeats and releases go nowhere either.
    function _isPadKey(key) {
        return TvKeys.digitOf(key) >= 0 || key === Qt.Key_Backspace || key === Qt.Key_Delete;
    }
    Keys.onPressed: event => {
        if (!pad._isPadKey(event.key))
            return;
        event.accepted = true;
        if (event.isAutoRepeat)
            return;
        const digit = TvKeys.digitOf(event.key);
        if (digit >= 0)
            pad.padState.type(digit, true);
        else
            pad.padState.erase();
    }
    Keys.onReleased: event => {
        if (pad._isPadKey(event.key))
            event.accepted = true;
    }

    Connections {
        target: pad.padState
        function onOkFocusWanted() { keys.itemAt(11).forceActiveFocus() }
    }

    ColumnLayout {
        id: column
        x: pad.inset
        y: pad.inset
        width: pad.width - 2 * pad.inset
        spacing: 0

        TvText {
            Layout.fillWidth: true
            tvStyle: "titleSm"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: pad.title
        }

        TvText {
            Layout.fillWidth: true
            Layout.topMargin: 8 * pad.f
            visible: text.length > 0
            tvStyle: "muted"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: pad.message
        }

        Row {
            id: dots
            objectName: "tvPinDots"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 18 * pad.f
            spacing: 14 * pad.f
            readonly property string spoken: pad.padState.count
                + L10n.pick(" digits entered", " rakam girildi")
            Accessible.role: Accessible.StaticText
            Accessible.name: spoken
            onSpokenChanged: TvMessenger.announce(spoken)

            Repeater {
                model: pad.padState.dots
                Rectangle {
                    required property int index
                    readonly property bool on: index < pad.padState.count
                    objectName: "tvPinDot." + index + (on ? ".on" : ".off")
                    width: 18 * pad.f
                    height: width
                    radius: width / 2
                    color: on ? AppPalette.text : "transparent"
                    border.width: 2 * pad.f
                    border.color: AppPalette.textMuted
                }
            }
        }

        TvText {
            id: messageLine
            objectName: "tvPinMessage"
            Layout.fillWidth: true
            Layout.topMargin: 10 * pad.f
            Layout.preferredHeight: 48 * pad.f
            tvStyle: "caption"
            color: AppPalette.danger
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: pad.padState.message
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            onTextChanged: {
                if (messageLine.text.length > 0)
                    TvMessenger.announce(messageLine.text);
            }
        }

        Grid {
            id: keypad
            objectName: "tvPinKeypad"
            Layout.alignment: Qt.AlignHCenter
            columns: 3
            spacing: 12 * pad.f
            TvFocus.group: true

            Repeater {
                id: keys
                model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "del", "0", "ok"]

                TvFocusable {
                    id: key
                    required property string modelData
                    readonly property bool isOk: modelData === "ok"
                    readonly property bool isDelete: modelData === "del"
                    objectName: "tvPinKey." + modelData
                    width: 88 * pad.f
                    height: 60 * pad.f
                    radius: 12 * pad.f
                    focusScale: 1.04
                    selectable: true
                    autofocus: modelData === "1"
                    semanticLabel: isOk ? L10n.pick("OK", "Tamam")
                                        : isDelete ? L10n.pick("Delete", "Sil") : modelData
                    onActivated: {
                        if (isOk)
                            pad.padState.send();
                        else if (isDelete)
                            pad.padState.erase();
                        else
                            pad.padState.type(Number(modelData), false);
                    }

                    Rectangle {
                        anchors.fill: parent
                        radius: 12 * pad.f
                        color: key.isOk ? AppPalette.accent
                                        : key.focused ? AppPalette.accentContainer : AppPalette.surfaceHigh
                    }
                    TvText {
                        anchors.centerIn: parent
                        visible: !key.isOk && !key.isDelete
                        tvStyle: "title"
                        text: key.modelData
                    }
                    KitIcon {
                        anchors.centerIn: parent
                        visible: key.isOk || key.isDelete
                        name: key.isOk ? "check" : "backspace"
                        size: 26 * pad.f
                        color: key.isOk ? AppPalette.onAccent : AppPalette.text
                    }
                }
            }
        }

        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16 * pad.f
            spacing: 12 * pad.f
            visible: pad.padState.checksStoredPin || !pad.padState.isGate

            TvButton {
                id: forgot
                objectName: "tvPinForgot"
                visible: pad.padState.checksStoredPin
                icon: "help"
                text: L10n.pick("Forgot PIN", "PIN'i Unuttum")
                onActivated: pad.padState.forgot(pad)
            }
            TvButton {
                id: cancel
                objectName: "tvPinCancel"
                visible: !pad.padState.isGate
                icon: "close"
                text: L10n.pick("Cancel", "Vazgeç")
                onActivated: pad.cancelled()
            }
        }
    }
}
