import QtQuick
import Zelvo.Kit
import Zelvo.Adult
import Zelvo.Player

// Opens the sheets and the PIN dialog that the player screen asks for,
// with the state it hands over, and tells it when each has closed.
Item {
    id: host

    required property PlayerScreenItem screen
    // Where the sheets, toasts and dialogs are anchored (the page).
    property Item anchor: parent

    function _guideComponent() {
        const component = Qt.createComponent(Qt.resolvedUrl("GuideSheet.qml"))
        if (component.status !== Component.Ready) {
            console.warn("PlayerSheetsHost:", component.errorString())
            return null
        }
        return component
    }

    Connections {
        target: host.screen

        function onOptionsSheetRequested(args) {
            PlayerSheets.showPlayerOptionsSheet(host.anchor, {
                aspect: args.aspect, speed: args.speed, endOfTitle: args.endOfTitle, player: args.player,
                onAspect: aspect => host.screen.pickAspect(aspect),
                onSpeed: rate => host.screen.pickSpeed(rate)
            }, () => host.screen.sheetClosed())
        }
        function onAudioSheetRequested(player) {
            PlayerSheets.showAudioSheet(host.anchor, host.screen.audioDelay, player, () => host.screen.sheetClosed())
        }
        function onSubtitleSheetRequested(player, onDemand) {
            const args = {
                player: player, session: host.screen.subtitleSession, allowFile: onDemand,
                onChanged: () => host.screen.subtitlesChanged()
            }
            if (onDemand) {
                args.fromNetwork = (anchor, give) => host.screen.subtitleFromNetwork(anchor, give)
                args.fromOnline = (anchor, give) => host.screen.subtitleFromOnline(anchor, give)
            }
            PlayerSheets.showSubtitleSheet(host.anchor, args, () => host.screen.sheetClosed())
        }
        function onStreamInfoSheetRequested(player) {
            PlayerSheets.showStreamInfoSheet(host.anchor, { player: player }, () => host.screen.sheetClosed())
        }
        function onGuideSheetRequested(model) {
            AppDialogs.showAppSheet(host.anchor, host._guideComponent(), { model: model, toastAnchor: host.anchor },
                                    () => host.screen.sheetClosed())
        }
        function onPinAgainRequested() {
            AdultPin.askAdultPin(host.anchor, L10n.pick("Enter the PIN for adult content.",
                                                        "Yetişkin içerik için PIN'i girin."),
                                 true, ok => host.screen.pinAgainAnswered(!!ok))
        }
    }
}
