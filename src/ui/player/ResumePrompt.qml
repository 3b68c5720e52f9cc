pragma Singleton
import QtQuick
import Zelvo.Kit

// askResume: before a downloaded or home-network file plays, asks whether
// to continue at positionMs. done gets the chosen start in milliseconds
// (positionMs or 0), or null when the sheet was dismissed: then the caller
// plays nothing. Imports nothing of its own module (see PlayerSheets).
QtObject {
    function askResume(anchor, title, positionMs, done) {
        const component = Qt.createComponent(Qt.resolvedUrl("ResumePromptSheet.qml"))
        if (component.status !== Component.Ready) {
            console.warn("ResumePrompt:", component.errorString())
            if (done) done(null)
            return null
        }
        return AppDialogs.showAppSheet(anchor, component, { title: title, positionMs: positionMs }, result => {
            if (done) done(result === undefined || result === null ? null : Number(result))
        })
    }
}
