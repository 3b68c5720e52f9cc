pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Settings

// A labelled number with decrease and increase buttons (skip amounts,
// fast-forward speed). decrease, increase and valueTap are functions, or
// null: a missing one leaves its button inactive (its caller leaves it out
// at a bound) and makes the value plain text. A disabled row (enabled
// false) is drawn in the faint colour and answers nothing.
Item {
    id: row

    property Component leading: null
    property string title
    property string subtitle
    property string value
    property var decrease: null
    property var increase: null
    property var valueTap: null

    readonly property color _iconColour: enabled ? AppPalette.textMuted : AppPalette.textFaint
    readonly property color _textColour: enabled ? AppPalette.text : AppPalette.textFaint
    readonly property color _subColour: enabled ? AppPalette.textMuted : AppPalette.textFaint
    readonly property bool _tappable: enabled && typeof valueTap === "function"

    implicitHeight: layout.implicitHeight + 8

    RowLayout {
        id: layout
        x: 16
        y: 4
        width: row.width - 32
        spacing: 0

        // Made by the component itself (not a Loader), so that a bound
        // component of the page that declares it can be used.
        Item {
            id: leadingSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            Accessible.ignored: true

            property var _made: null

            function make() {
                if (_made)
                    _made.destroy();
                _made = row.leading ? row.leading.createObject(leadingSlot) as Item : null;
                if (_made && _made.color !== undefined)
                    _made.color = Qt.binding(() => row._iconColour);
            }

            Component.onCompleted: make()
            Connections {
                target: row
                function onLeadingChanged() {
                    leadingSlot.make();
                }
            }
        }
        Item {
            visible: row.leading !== null
            implicitWidth: 16
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: row.title
                wrapMode: Text.Wrap
                color: row._textColour
            }
            Label {
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: row._subColour
            }
        }
        ToolButton {
            objectName: "stepperDecrease"
            enabled: row.enabled && typeof row.decrease === "function"
            Accessible.name: SettingsText.decrease(row.title)
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: row.decrease()
            contentItem: KitIcon {
                name: "remove"
                color: parent.enabled ? row._iconColour : AppPalette.textFaint
            }
        }
        AbstractButton {
            objectName: "stepperValue"
            Layout.preferredWidth: 64
            enabled: row._tappable
            topPadding: 10
            bottomPadding: 10
            Accessible.role: row._tappable ? Accessible.Button : Accessible.StaticText
            Accessible.name: row.title + ": " + row.value
            onClicked: row.valueTap()

            background: Rectangle {
                radius: 4
                color: parent.hovered && row._tappable ? AppPalette.surfaceLow : "transparent"
            }
            contentItem: Text {
                textFormat: Text.PlainText
                objectName: "stepperValueText"
                text: row.value
                horizontalAlignment: Text.AlignHCenter
                font.weight: Font.DemiBold
                font.underline: row._tappable
                color: row._textColour
                Accessible.ignored: true
            }
        }
        ToolButton {
            objectName: "stepperIncrease"
            enabled: row.enabled && typeof row.increase === "function"
            Accessible.name: SettingsText.increase(row.title)
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: row.increase()
            contentItem: KitIcon {
                name: "add"
                color: parent.enabled ? row._iconColour : AppPalette.textFaint
            }
        }
    }
}
