pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// The programme guide of a live channel, over a loaded GuideSheetModel:
// the coming programmes with their times aligned in one column, "Now" on
// the one on air and a reminder bell on those still to come.
PlayerSheetBody {
    id: sheet
    objectName: "guideSheet"
    maxShare: 0.8

    required property GuideSheetModel model
    // Where the reminder toasts are shown.
    property Item toastAnchor: sheet
    signal closeSheet(var value)

    Connections {
        target: sheet.model
        function onToastRequested(text, isError) {
            AppDialogs.toast(sheet.toastAnchor, text, isError)
        }
    }

    SheetNote {
        objectName: "guideEmpty"
        visible: sheet.model.rows.length === 0
        text: L10n.pick("No upcoming program info for this channel.",
                        "Bu kanal için ileriye dönük program bilgisi yok.")
    }
    Label {
        objectName: "guideHeader"
        visible: sheet.model.rows.length > 0
        width: parent ? parent.width : 400
        topPadding: 4
        bottomPadding: 8
        text: sheet.model.header
        font.pointSize: 16
        font.weight: Font.DemiBold
        color: AppPalette.text
        elide: Text.ElideRight
    }
    Repeater {
        model: sheet.model.rows
        delegate: Item {
            id: row
            required property var modelData
            required property int index
            objectName: "guideRow:" + index
            width: parent ? parent.width : 400
            implicitHeight: Math.max(48, texts.implicitHeight + 12)

            Item {
                id: timeBox
                objectName: "guideTime"
                width: Math.max(sheet.model.timeColumnWidth, timeLabel.implicitWidth)
                height: parent.height
                Label {
                    id: timeLabel
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.time
                    wrapMode: Text.NoWrap
                    font.pointSize: 13 * sheet.model.textScale
                    font.weight: Font.DemiBold
                    color: AppPalette.text
                }
            }
            Column {
                id: texts
                anchors.left: timeBox.right
                anchors.leftMargin: 16
                anchors.right: trailing.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                Label {
                    width: parent.width
                    text: row.modelData.title
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: AppPalette.text
                }
                Label {
                    objectName: "guideSubtitle:" + row.index
                    width: parent.width
                    text: row.modelData.subtitle
                    font.pointSize: 12
                    color: AppPalette.textMuted
                }
            }
            Item {
                id: trailing
                anchors.right: parent.right
                width: 48
                height: parent.height
                Label {
                    objectName: "guideNow:" + row.index
                    visible: !row.modelData.bell
                    anchors.centerIn: parent
                    text: L10n.pick("Now", "Şimdi")
                    font.pointSize: 12
                    color: AppPalette.accent
                }
                IconToolButton {
                    objectName: "guideBell:" + row.index
                    visible: row.modelData.bell
                    anchors.centerIn: parent
                    property bool active: row.modelData.reminded
                    iconName: active ? "notifications_active" : "notifications_none"
                    Accessible.name: ToolTip.text
                    palette.buttonText: active ? AppPalette.accent : AppPalette.textMuted
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.pick("Notify me when it starts", "Başlayınca haber ver")
                    onClicked: sheet.model.toggle(row.index)
                }
            }
        }
    }
}
