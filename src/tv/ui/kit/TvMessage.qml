import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// A centred full-panel message: leading view (else the icon), title, body
// and, when given, its actions in a centred wrap that forms one focus
// group. Scrolls when it does not fit.
Flickable {
    id: message

    property string title
    property string icon
    property Component leading: null
    property string body
    default property alias actions: actionFlow.data

    readonly property real _f: TvScale.factor
    readonly property bool _hasActions: actionFlow.children.length > 0

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 2 * 24 * message._f)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: column
        width: Math.min(message.width - 2 * 24 * message._f, 820 * message._f)
        x: (message.width - width) / 2
        y: Math.max(24 * message._f, (message.height - implicitHeight) / 2)

        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            active: message.leading !== null
            visible: active
            sourceComponent: message.leading
        }
        KitIcon {
            objectName: "tvMessageIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: message.leading === null && message.icon !== ""
            name: message.icon
            size: 56 * message._f
            color: AppPalette.textMuted
        }
        Item { width: 1; height: 16 * message._f }
        TvText {
            objectName: "tvMessageTitle"
            width: parent.width
            text: message.title
            tvStyle: "titleSm"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 10 * message._f; visible: message.body !== "" }
        TvHintText {
            objectName: "tvMessageBody"
            width: parent.width
            visible: message.body !== ""
            text: message.body
            tvStyle: "muted"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 24 * message._f; visible: message._hasActions }
        Flow {
            id: actionFlow
            objectName: "tvMessageActions"
            TvFocus.group: true
            visible: message._hasActions
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, implicitRowWidth)
            spacing: 14 * message._f
            readonly property real implicitRowWidth: {
                let w = 0;
                for (let i = 0; i < children.length; ++i)
                    w += children[i].implicitWidth + (i > 0 ? spacing : 0);
                return w;
            }
        }
    }
}
