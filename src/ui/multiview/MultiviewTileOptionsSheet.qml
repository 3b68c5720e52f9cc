pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Player

// One tile's options: its sound and subtitles, play and skips for a title,
// and the playback options. A row closes the sheet with its word.
PlayerSheetBody {
    id: sheet
    objectName: "mvTileOptions"

    property string name
    property bool onDemand: false
    property bool playing: false
    property int skip: 5
    signal closeSheet(var value)

    component OptionRow: ItemDelegate {
        id: row
        property string glyph
        property string word
        property string second
        width: parent ? parent.width : 400
        height: second === "" ? 48 : 60
        Accessible.name: text
        background: Rectangle {
            radius: 10
            color: row.hovered ? AppPalette.surfaceHigh : "transparent"
        }
        contentItem: Row {
            spacing: 12
            Label {
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                horizontalAlignment: Text.AlignHCenter
                text: Icons.glyph(row.glyph)
                font.family: Icons.family
                font.pixelSize: 22
                color: AppPalette.text
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 60
                Label {
                    width: parent.width
                    text: row.text
                    elide: Text.ElideRight
                    color: AppPalette.text
                }
                Label {
                    visible: row.second !== ""
                    width: parent.width
                    text: row.second
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: AppPalette.textMuted
                }
            }
        }
    }

    Label {
        objectName: "mvOptName"
        width: parent.width
        topPadding: 4
        bottomPadding: 8
        text: sheet.name
        font.pixelSize: 16
        font.weight: Font.DemiBold
        elide: Text.ElideRight
        maximumLineCount: 1
        color: AppPalette.text
    }
    OptionRow {
        objectName: "mvOptAudio"
        glyph: "audio"
        word: "audio"
        onClicked: sheet.closeSheet(word)
        text: L10n.pick("Audio", "Ses")
    }
    OptionRow {
        objectName: "mvOptSubs"
        glyph: "subtitles"
        word: "subs"
        onClicked: sheet.closeSheet(word)
        text: L10n.pick("Subtitles", "Altyazılar")
    }
    OptionRow {
        objectName: "mvOptPlay"
        visible: sheet.onDemand
        height: visible ? 48 : 0
        glyph: sheet.playing ? "pause" : "play"
        word: "play"
        onClicked: sheet.closeSheet(word)
        text: sheet.playing ? L10n.pick("Pause", "Duraklat") : L10n.pick("Play", "Oynat")
    }
    OptionRow {
        objectName: "mvOptBack"
        visible: sheet.onDemand
        height: visible ? 48 : 0
        glyph: "skip_back"
        word: "back"
        onClicked: sheet.closeSheet(word)
        text: L10n.pick("Back %1 s", "%1 sn geri").arg(sheet.skip)
    }
    OptionRow {
        objectName: "mvOptForward"
        visible: sheet.onDemand
        height: visible ? 48 : 0
        glyph: "skip_forward"
        word: "fwd"
        onClicked: sheet.closeSheet(word)
        text: L10n.pick("Forward %1 s", "%1 sn ileri").arg(sheet.skip)
    }
    OptionRow {
        objectName: "mvOptMore"
        glyph: "settings"
        word: "more"
        onClicked: sheet.closeSheet(word)
        text: L10n.pick("Playback options", "Oynatma seçenekleri")
        second: L10n.pick("Aspect ratio", "Görüntü oranı") + " · " + L10n.pick("Sleep timer", "Uyku zamanlayıcısı")
                + " · " + L10n.pick("Stream info", "Yayın bilgisi")
    }
}
