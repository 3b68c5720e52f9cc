pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit

// One row of the settings page, in one of its three shapes: "switch"
// (the switch shows checked; toggled(on) asks for the change, and a row
// with switchable off is disabled), "navigation" (a chevron; activated()
// opens something) and "action" (activated() runs something). The row
// keeps nothing: its owner writes the setting and the page shows it.
AbstractButton {
    id: row

    property string shape: "navigation"
    property string title
    property string subtitle
    // A second, smaller line under the subtitle (a status).
    property string note
    property string glyph
    property color iconColor: AppPalette.textMuted
    property bool switchable: true
    // A count in a badge before the chevron; none at 0.
    property int badge: 0

    signal toggled(bool on)
    signal activated()

    enabled: shape !== "switch" || switchable
    implicitHeight: Math.max(56, content.implicitHeight + 16)
    hoverEnabled: true
    Accessible.role: shape === "switch" ? Accessible.CheckBox : Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.checkable: shape === "switch"
    Accessible.checked: shape === "switch" && row.checked

    onClicked: {
        if (shape === "switch")
            row.toggled(!row.checked);
        else
            row.activated();
    }

    background: Rectangle {
        color: row.hovered || row.visualFocus ? AppPalette.surfaceLow : "transparent"
        border.width: row.visualFocus ? 3 : 0
        border.color: AppPalette.focusRing
    }

    contentItem: RowLayout {
        id: content
        spacing: 16

        KitIcon {
            Layout.leftMargin: 16
            visible: row.glyph !== ""
            name: row.glyph
            color: row.enabled ? row.iconColor : AppPalette.textFaint
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: row.glyph === "" ? 16 : 0
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 2

            Label {
                objectName: "settingsRowTitle"
                Layout.fillWidth: true
                text: row.title
                wrapMode: Text.Wrap
                font.pixelSize: 16
                color: row.enabled ? AppPalette.text : AppPalette.textFaint
            }
            Label {
                objectName: "settingsRowSubtitle"
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: row.enabled ? AppPalette.textMuted : AppPalette.textFaint
            }
            Label {
                objectName: "settingsRowNote"
                Layout.fillWidth: true
                visible: row.note !== ""
                text: row.note
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: row.enabled ? AppPalette.textMuted : AppPalette.textFaint
            }
        }
        Rectangle {
            objectName: "settingsRowBadge"
            visible: row.badge > 0
            implicitWidth: Math.max(22, count.implicitWidth + 12)
            implicitHeight: 22
            radius: 11
            color: AppPalette.accent
            Accessible.ignored: true

            Text {
                id: count
                textFormat: Text.PlainText
                objectName: "settingsRowBadgeCount"
                anchors.centerIn: parent
                text: row.badge
                color: AppPalette.onAccent
                font.pixelSize: 12
                font.weight: Font.Bold
            }
        }
        KitIcon {
            Layout.rightMargin: 16
            visible: row.shape === "navigation"
            name: "chevron_right"
            size: 18
            color: AppPalette.textMuted
        }
        Switch {
            objectName: "settingsRowSwitch"
            Layout.rightMargin: 8
            visible: row.shape === "switch"
            enabled: row.switchable
            checked: row.checked
            focusPolicy: Qt.NoFocus
            onToggled: {
                row.toggled(checked);
                // The owner's answer decides, not the click.
                checked = Qt.binding(() => row.checked);
            }
        }
    }
}
