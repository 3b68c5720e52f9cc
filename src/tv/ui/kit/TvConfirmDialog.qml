import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// The yes/no dialog (showTvConfirm, TvConfirm): the title when given, the
// message, then "no" (focused first) and "yes" at the end edge; yes goes to
// a line of its own when both do not fit on one. Closes with true for yes
// and false for no.
TvDialog {
    id: confirm
    objectName: "tvConfirm"

    property string title
    property string message
    property string noText
    property string yesText
    property string yesIcon: "delete_outline"

    maxWidth: 600 + 2 * 28
    dismissOnTap: true

    Column {
        id: column
        width: parent ? parent.width : implicitWidth
        readonly property real _f: TvScale.factor

        TvText {
            objectName: "tvConfirmTitle"
            width: parent.width
            visible: confirm.title !== ""
            text: confirm.title
            tvStyle: "titleSm"
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 10 * column._f
            visible: confirm.title !== ""
        }
        TvText {
            objectName: "tvConfirmMessage"
            width: parent.width
            text: confirm.message
            tvStyle: confirm.title !== "" ? "muted" : "body"
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 20 * column._f
        }
        Item {
            id: buttons
            objectName: "tvConfirmButtons"
            width: parent.width
            readonly property real gap: 12 * column._f
            readonly property bool oneLine: no.width + buttons.gap + yes.width <= buttons.width
            height: buttons.oneLine ? Math.max(no.height, yes.height) : no.height + buttons.gap + yes.height

            TvButton {
                id: no
                objectName: "tvConfirmNo"
                icon: "close"
                text: confirm.noText
                autofocus: true
                width: Math.min(implicitWidth, buttons.width)
                x: buttons.oneLine ? buttons.width - yes.width - buttons.gap - no.width : buttons.width - no.width
                y: 0
                onActivated: confirm.finish(false)
            }
            TvButton {
                id: yes
                objectName: "tvConfirmYes"
                icon: confirm.yesIcon
                text: confirm.yesText
                width: Math.min(implicitWidth, buttons.width)
                x: buttons.width - yes.width
                y: buttons.oneLine ? 0 : no.height + buttons.gap
                onActivated: confirm.finish(true)
            }
        }
    }
}
