import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// The option dialog (showTvOptions, TvOptions): the title, the note when
// given, one button per option ("tvOption.<id>"), then Cancel. The option
// whose id is focusId (else the first) is drawn as primary and takes the
// focus; Cancel takes it only when there are no options. Closes with the
// chosen id; Cancel and Back close it without one.
TvDialog {
    id: dialog
    objectName: "tvOptions"

    property string title
    property string note
    // [{icon, id, label}]
    property var options: []
    property string focusId
    property string cancelText: "Cancel"

    readonly property int _focusIndex: {
        const list = dialog.options || [];
        for (let i = 0; i < list.length; ++i) {
            if (list[i].id === dialog.focusId)
                return i;
        }
        return list.length > 0 ? 0 : -1;
    }

    maxWidth: 620

    Column {
        id: column
        width: parent ? parent.width : implicitWidth
        readonly property real _f: TvScale.factor

        TvText {
            objectName: "tvOptionsTitle"
            width: parent.width
            text: dialog.title
            tvStyle: "titleSm"
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Item {
            width: 1
            height: 8 * column._f
            visible: dialog.note !== ""
        }
        TvText {
            objectName: "tvOptionsNote"
            width: parent.width
            visible: dialog.note !== ""
            text: dialog.note
            tvStyle: "muted"
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 20 * column._f
        }
        Column {
            objectName: "tvOptionsButtons"
            width: parent.width
            spacing: 12 * column._f
            TvFocus.group: true

            Repeater {
                model: dialog.options
                TvButton {
                    required property var modelData
                    required property int index
                    objectName: "tvOption." + modelData.id
                    icon: modelData.icon || ""
                    text: modelData.label || ""
                    primary: index === dialog._focusIndex
                    autofocus: index === dialog._focusIndex
                    width: Math.min(implicitWidth, column.width)
                    onActivated: dialog.finish(modelData.id)
                }
            }
            TvButton {
                objectName: "tvOptionsCancel"
                icon: "close"
                text: dialog.cancelText
                autofocus: dialog._focusIndex < 0
                width: Math.min(implicitWidth, column.width)
                onActivated: dialog.close()
            }
        }
    }
}
