import QtQuick
import QtQuick.Controls.Material.impl as MaterialImpl
import Zelvo.Kit
import Zelvo.Tv.Kit

// A pill button: icon (or a spinner while busy), label and an optional
// trailing view. OK and a tap emit activated() only while enabled and not
// busy; a busy or disabled button still takes the focus (ring and scale),
// its pill then unlit. scrim: drawn over video. objectName is its view key.
TvFocusable {
    id: button

    property string icon
    property string text
    property bool primary: false
    property bool busy: false
    property bool scrim: false
    property Component trailing: null
    // Shadows Item.enabled: a disabled button stays focusable and visible
    // as such; it only stops answering OK.
    property bool enabled: true

    readonly property real _f: TvScale.factor

    radius: 24 * _f
    focusScale: 1.04
    selectable: button.enabled && !button.busy
    semanticLabel: button.text
    focusFill: button.scrim ? Qt.rgba(AppPalette.scrim.r, AppPalette.scrim.g, AppPalette.scrim.b, 1) : "transparent"
    ringColor: button.scrim ? AppPalette.onScrim : "transparent"
    Accessible.role: Accessible.Button

    TvPillColors {
        id: colours
        focused: button.focused
        selected: button.primary || button.selected
        enabled: button.enabled
        scrim: button.scrim
    }

    Rectangle {
        id: pill
        objectName: "tvButtonPill"
        anchors.fill: parent
        implicitWidth: row.implicitWidth + 2 * 20 * button._f
        implicitHeight: row.implicitHeight + 2 * 10 * button._f
        radius: 24 * button._f
        color: colours.fill
        border.width: 2
        border.color: colours.border

        Row {
            id: row
            objectName: "tvButtonRow"
            x: 20 * button._f
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10 * button._f

            KitIcon {
                objectName: "tvButtonIcon"
                visible: !button.busy && button.icon !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: button.icon
                size: 24 * button._f
                color: colours.foreground
            }
            MaterialImpl.BusyIndicatorImpl {
                objectName: "tvButtonBusy"
                visible: button.busy
                running: button.busy
                anchors.verticalCenter: parent.verticalCenter
                width: 22 * button._f
                height: 22 * button._f
                color: colours.foreground
            }
            TvHintText {
                objectName: "tvButtonLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                tvStyle: "label"
                weight: Font.DemiBold
                color: colours.foreground
                maximumLineCount: 1
            }
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                active: button.trailing !== null
                visible: active
                sourceComponent: button.trailing
            }
        }
    }
}
