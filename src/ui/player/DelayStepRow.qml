pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// "Delay", the steps −1 and −0.1, the value, the steps +0.1 and +1.
Item {
    id: row

    property string label
    property string valueText
    property string valueKey: ""
    // {step, label, tooltip, key}, four of them.
    property var steps: []
    signal stepped(real step)

    width: parent ? parent.width : 400
    height: 52

    Label {
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        color: AppPalette.text
    }
    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Repeater {
            model: row.steps.slice(0, 2)
            delegate: stepButton
        }
        Label {
            objectName: row.valueKey
            anchors.verticalCenter: parent.verticalCenter
            width: 72
            horizontalAlignment: Text.AlignHCenter
            text: row.valueText
            font.weight: 600
            color: AppPalette.text
        }
        Repeater {
            model: row.steps.slice(2, 4)
            delegate: stepButton
        }
    }

    Component {
        id: stepButton
        ToolButton {
            required property var modelData
            objectName: modelData.key
            text: modelData.label
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: modelData.tooltip
            Accessible.name: modelData.tooltip
            onClicked: row.stepped(modelData.step)
        }
    }
}
