pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The yes/no question of AppDialogs.confirm: "no" as a text button, then
// "yes" as a filled one, in the error colours when destructive.
Dialog {
    id: dialog
    objectName: "confirmDialog"

    property string message
    property string yesText
    property string noText
    property bool destructive: false
    // Set by the yes button only: any other way out is a no.
    property bool confirmed: false

    signal answered(bool confirmed)

    readonly property color _error: DialogsHost.schemeColour(AppPalette.variant, "error")
    readonly property color _onError: DialogsHost.schemeColour(AppPalette.variant, "onError")

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAccepted: confirmed = true
    onClosed: answered(confirmed)

    Label {
        objectName: "confirmMessage"
        width: dialog.availableWidth
        text: dialog.message
        visible: text !== ""
        wrapMode: Text.Wrap
        color: AppPalette.textMuted
    }

    footer: Item {
        implicitWidth: buttons.implicitWidth + 48
        implicitHeight: buttons.implicitHeight + 24

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            spacing: 8

            Button {
                objectName: "confirmNo"
                flat: true
                text: dialog.noText
                onClicked: dialog.reject()
            }
            Button {
                objectName: dialog.destructive ? "" : "confirmYes"
                visible: !dialog.destructive
                highlighted: true
                text: dialog.yesText
                onClicked: dialog.accept()
            }
            // The style's filled button has no error tone: this one paints
            // its own, with the same shape and focus outline.
            Button {
                id: dangerYes
                objectName: dialog.destructive ? "confirmYes" : ""
                visible: dialog.destructive
                highlighted: true
                text: dialog.yesText
                onClicked: dialog.accept()

                contentItem: Text {
                    textFormat: Text.PlainText
                    text: dangerYes.text
                    font: dangerYes.font
                    color: dialog._onError
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    objectName: "confirmYesFill"
                    implicitWidth: 64
                    implicitHeight: AppTheme.buttonHeight
                    radius: AppTheme.controlRadius
                    color: dialog._error
                    border.width: dangerYes.visualFocus ? AppTheme.focusWidth : 0
                    border.color: AppPalette.focusRing

                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: dialog._onError
                        opacity: dangerYes.down ? 0.12 : dangerYes.hovered ? 0.08 : 0
                    }
                }
            }
        }
    }
}
