import QtQuick
import QtQuick.Dialogs
import Zelvo.Kit

// The file dialog of the subtitle sheet: finished(url), or finished(null)
// after a cancel.
FileDialog {
    id: dialog
    objectName: "subtitleFileDialog"

    signal finished(var file)

    fileMode: FileDialog.OpenFile
    nameFilters: [L10n.pick("Subtitles", "Altyazı") + " (*.srt *.ass *.ssa *.vtt *.sub *.smi *.txt)"]
    onAccepted: finished(dialog.selectedFile)
    onRejected: finished(null)
}
