pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The resume question's content: resume at the saved position, or play
// from the start; it closes with the chosen start in milliseconds.
PlayerSheetBody {
    id: sheet
    objectName: "resumePrompt"

    property string title
    property real positionMs: 0
    signal closeSheet(var value)

    // MM:SS, or H:MM:SS from one hour on.
    function _clock(ms) {
        const total = Math.max(0, Math.floor(ms / 1000))
        const two = n => (n < 10 ? "0" : "") + n
        const h = Math.floor(total / 3600)
        const rest = two(Math.floor(total / 60) % 60) + ":" + two(total % 60)
        return h > 0 ? h + ":" + rest : rest
    }

    Label {
        objectName: "resumePromptTitle"
        width: parent ? parent.width : 400
        bottomPadding: 8
        text: sheet.title
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        font.pixelSize: 16
        font.weight: Font.DemiBold
        color: AppPalette.text
    }
    ItemDelegate {
        objectName: "resumeAt"
        width: parent ? parent.width : 400
        text: L10n.pick("Resume (%1)", "Devam et (%1)").arg(sheet._clock(sheet.positionMs))
        icon.name: "media-playback-start"
        icon.color: AppPalette.accent
        onClicked: sheet.closeSheet(sheet.positionMs)
    }
    ItemDelegate {
        objectName: "resumeFromStart"
        width: parent ? parent.width : 400
        text: L10n.pick("Play from start", "Baştan oynat")
        icon.name: "view-refresh"
        onClicked: sheet.closeSheet(0)
    }
}
