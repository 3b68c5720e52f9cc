pragma Singleton
import QtQuick
import Zelvo.Kit

// The entry points of the player sheets. `anchor` is an item of the
// calling view; each action after a wait first checks that it is still
// shown. Like AppDialogs this singleton imports nothing of its own module
// and loads the sheets by file.
QtObject {
    id: sheets

    function _component(file) {
        const component = Qt.createComponent(Qt.resolvedUrl(file))
        if (component.status !== Component.Ready) {
            console.warn("PlayerSheets:", component.errorString())
            return null
        }
        return component
    }

    // A view that was closed meanwhile is gone or hidden.
    function _shown(anchor) {
        return !!anchor && anchor.visible === true
    }

    function _root(anchor) {
        let item = anchor
        while (item && item.parent)
            item = item.parent
        return item
    }

    function _show(anchor, file, properties, done) {
        return AppDialogs.showAppSheet(anchor, _component(file), properties, done)
    }

    // args: player, session, allowFile, onChanged, and the optional
    // fromNetwork / fromOnline: functions of (anchor, give) that call
    // give({name, data}) with a subtitle, or give(null).
    function showSubtitleSheet(anchor, args, done) {
        const changed = () => { if (args.onChanged) args.onChanged() }
        const sheet = _show(anchor, "SubtitleSheet.qml", {
            player: args.player, session: args.session, allowFile: !!args.allowFile,
            hasNetwork: !!args.fromNetwork, hasOnline: !!args.fromOnline
        }, result => {
            if (!_shown(anchor)) {
                if (done) done()
                return
            }
            if (result === "file") {
                _pickFile(anchor, args, changed, done)
                return
            }
            const source = result === "network" ? args.fromNetwork : result === "online" ? args.fromOnline : null
            if (!source) {
                if (done) done()
                return
            }
            source(anchor, subtitle => {
                if (subtitle && _shown(anchor) && args.session) {
                    args.session.useExternalData(args.player, subtitle.name, subtitle.data)
                    changed()
                    AppDialogs.toast(anchor, L10n.pick("Subtitle added: %1", "Altyazı eklendi: %1").arg(subtitle.name), false)
                }
                if (done) done()
            })
        })
        if (sheet && sheet.content)
            sheet.content.subtitlesChanged.connect(changed)
        return sheet
    }

    function _pickFile(anchor, args, changed, done) {
        const component = _component("SubtitleFileDialog.qml")
        const dialog = component ? component.createObject(_root(anchor)) : null
        if (!dialog) {
            AppDialogs.toast(anchor, L10n.pick("This subtitle file couldn't be read.", "Bu altyazı dosyası okunamadı."), true)
            if (done) done()
            return
        }
        dialog.finished.connect(file => {
            dialog.destroy()
            if (!file || !args.session) {
                if (done) done()
                return
            }
            const session = args.session
            const loaded = error => {
                session.fileLoaded.disconnect(loaded)
                changed()
                if (error !== "" && _shown(anchor))
                    AppDialogs.toast(anchor, error, true)
                if (done) done()
            }
            session.fileLoaded.connect(loaded)
            session.loadPickedFile(args.player, file)
        })
        dialog.open()
    }

    // done(): after the sheet closed and a tapped track was selected.
    function showAudioSheet(anchor, delay, player, done) {
        return _show(anchor, "AudioSheet.qml", { player: player, delay: delay }, () => { if (done) done() })
    }

    // args: aspect, speed (a number, or undefined for none), endOfTitle
    // (true when not given), onAspect, onSpeed, and player or streamInfo
    // (a StreamInfoModel) for the stream information.
    function showPlayerOptionsSheet(anchor, args, done) {
        const sheet = _show(anchor, "PlayerOptionsSheet.qml", {
            aspect: args.aspect ?? 0,
            speed: args.speed === undefined || args.speed === null ? -1 : args.speed,
            endOfTitle: args.endOfTitle ?? true
        }, result => {
            if (result === "info" && _shown(anchor))
                showStreamInfoSheet(anchor, args, done)
            else if (done)
                done()
        })
        if (sheet && sheet.content) {
            sheet.content.aspectPicked.connect(aspect => { if (args.onAspect) args.onAspect(aspect) })
            sheet.content.speedPicked.connect(speed => { if (args.onSpeed) args.onSpeed(speed) })
        }
        return sheet
    }

    function showStreamInfoSheet(anchor, args, done) {
        return _show(anchor, "StreamInfoSheet.qml", { player: args.player ?? null, source: args.streamInfo ?? null },
                     () => { if (done) done() })
    }

    function showSubtitleStyleSheet(anchor, done) {
        return _show(anchor, "SubtitleStyleSheet.qml", {}, () => { if (done) done() })
    }

    // done(id), or done(undefined) when dismissed.
    function pickSubtitleEncoding(anchor, current, done) {
        return _show(anchor, "SubtitleEncodingSheet.qml", { current: current ?? "auto" }, done)
    }
}
