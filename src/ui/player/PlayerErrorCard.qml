pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit

// The card over the video when the screen cannot play: its content and
// actions come whole from the screen (PlayerScreenItem.errorCard).
Rectangle {
    id: card
    objectName: "playerErrorCard"

    // {title, body, icon, actions: [{id, label, primary, autofocus}]}; empty: hidden.
    property var content: ({})
    signal action(string id)

    visible: !!content.title
    width: Math.min(parent ? parent.width - 48 : 480, 480)
    implicitHeight: column.implicitHeight + 48
    radius: 16
    color: Qt.rgba(0.08, 0.08, 0.1, 0.92)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        KitIcon {
            Layout.alignment: Qt.AlignHCenter
            name: card.content.icon ?? ""
            color: "white"
        }
        Label {
            objectName: "playerErrorTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: card.content.title ?? ""
            color: "white"
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "playerErrorBody"
            Layout.fillWidth: true
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: card.content.body ?? ""
            color: Qt.rgba(1, 1, 1, 0.8)
            font.pixelSize: 14
        }
        Flow {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Repeater {
                model: card.content.actions ?? []
                delegate: Button {
                    required property var modelData
                    objectName: "playerErrorAction:" + modelData.id
                    text: modelData.label
                    highlighted: modelData.primary
                    flat: !modelData.primary
                    focus: modelData.autofocus
                    onClicked: card.action(modelData.id)
                }
            }
        }
    }
}
