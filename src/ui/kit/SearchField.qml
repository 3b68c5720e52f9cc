pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The search field of the top bars: one line, 40 px high, a search icon
// before the text and a clear button while there is text. What the user
// types reaches `changed` 140 ms after the last change, only the last
// text of a burst; the clear button empties the field and sends the empty
// text at once. Escape (without modifiers) leaves the field, keeping the
// text. The short hint replaces the hint where the hint does not fit.
TextField {
    id: field
    objectName: "searchField"

    property string hint
    property string shortHint
    property bool autofocus: false
    readonly property int debounceMs: 140

    signal changed(string text)
    // Each edit's text at once, before its pause: for an owner that prepares
    // the search meanwhile; only `changed` may change what is shown.
    signal typing(string text)

    implicitHeight: 40
    topPadding: 0
    bottomPadding: 0
    leftPadding: 40
    rightPadding: text.length > 0 ? 44 : 12
    font.pixelSize: 15
    placeholderText: ToolbarRules.hintFor(field.hint, field.shortHint, field.width, field.font)
    EnterKey.type: Qt.EnterKeySearch
    Accessible.name: field.hint
    Accessible.searchEdit: true

    onTextEdited: {
        field.typing(field.text);
        pending.submit(field.text);
    }

    Keys.onEscapePressed: event => {
        if (event.modifiers !== Qt.NoModifier) {
            event.accepted = false;
            return;
        }
        field.focus = false;
        event.accepted = true;
    }

    Component.onCompleted: {
        if (field.autofocus)
            field.forceActiveFocus();
    }

    // Empties the field and tells the owner at once; the focus stays.
    function clearSearch() {
        pending.cancel();
        field.clear();
        field.changed("");
    }

    SearchDebounce {
        id: pending
        interval: field.debounceMs
        onSettled: text => field.changed(text)
    }

    KitIcon {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 20
        color: AppPalette.textMuted
    }

    ToolButton {
        objectName: "searchClear"
        visible: field.text.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        focusPolicy: Qt.NoFocus
        ToolTip.visible: hovered
        ToolTip.text: L10n.pick("Clear", "Temizle")
        Accessible.name: ToolTip.text
        contentItem: KitIcon {
            name: "close"
            size: 18
            color: AppPalette.textMuted
        }
        onClicked: field.clearSearch()
    }
}
