import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Adult
import Zelvo.Shell
import Zelvo.Browse
import Zelvo.Player
import Zelvo.Downloads

// The downloads page: the open account's downloads by state, then those
// of the other saved accounts and of removed ones; each row with its
// state, progress and actions, a finished copy playing from its row.
FocusScope {
    id: page
    objectName: "downloadsScreen"

    readonly property DownloadsPage content: downloads

    DownloadsPage {
        id: downloads
    }

    function _shown() {
        return page.visible && Nav.isMounted(page)
    }

    function _gone() {
        AppDialogs.toast(page, L10n.pick("This title is no longer in your list.", "Bu içerik artık listenizde yok."),
                         true)
    }

    // Runs next() at once, or after the adult PIN when the copy needs it.
    function _pinThen(id, next) {
        if (!downloads.asksPin(id)) {
            next()
            return
        }
        AdultPin.askAdultPin(page, L10n.pick("Enter the PIN for adult content.", "Yetişkin içerik için PIN'i girin."),
                             true, ok => {
            if (ok && page._shown())
                next()
        })
    }

    function play(id) {
        const kind = downloads.playKind(id)
        if (kind === "local")
            _play(id)
        else if (kind === "file")
            _playFile(id)
    }

    function _play(id) {
        if (downloads.playTarget(id) === undefined) {
            _gone()
            return
        }
        _pinThen(id, () => {
            const target = downloads.playTarget(id)
            if (target === undefined)
                _gone()
            else
                Nav.push(page, "PlayerScreen", { target: target })
        })
    }

    function _playFile(id) {
        if (downloads.fileOf(id) === "") {
            _gone()
            return
        }
        _pinThen(id, () => {
            const at = downloads.fileResumeMs(id)
            if (at <= 0) {
                downloads.playFile(page, id, 0)
                return
            }
            ResumePrompt.askResume(page, downloads.fileTitle(id), at, start => {
                if (start !== null && page._shown())
                    downloads.playFile(page, id, start)
            })
        })
    }

    function rowAction(id, name) {
        if (name === "up")
            downloads.move(id, -1)
        else if (name === "down")
            downloads.move(id, 1)
        else if (name === "pause")
            downloads.pause(id)
        else if (name === "resume")
            downloads.resume(id)
        else if (name === "retry")
            downloads.retryUpload(id)
        else if (name === "play")
            play(id)
        else if (name === "delete")
            AppDialogs.confirm(page, L10n.pick("Delete download?", "İndirme silinsin mi?"),
                               L10n.pick("You can download it again later.", "Daha sonra yeniden indirebilirsiniz."),
                               L10n.pick("Delete", "Sil"), "", true, yes => {
                if (yes)
                    downloads.remove(id)
            })
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    HistoryPageBar {
        id: bar
        width: parent.width
        canGoBack: page.StackView.index > 0
        title: L10n.pick("Downloads", "İndirilenler")
        onBackRequested: page.StackView.view.pop()
        ToolIcon {
            objectName: "downloadsQueue"
            visible: downloads.hasAnything
            iconName: downloads.queuePaused ? "play" : "pause"
            tooltip: downloads.queuePaused ? L10n.pick("Resume queue", "Kuyruğu sürdür")
                                       : L10n.pick("Pause queue", "Kuyruğu duraklat")
            onClicked: downloads.toggleQueue()
        }
    }

    Flickable {
        id: list
        objectName: "downloadsList"
        y: bar.height
        width: parent.width
        height: parent.height - y
        visible: downloads.hasAnything
        clip: true
        contentHeight: column.height + 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: list.width

            Rectangle {
                objectName: "downloadsCard"
                x: 16
                width: parent.width - 32
                height: card.implicitHeight + 24
                radius: 12
                color: AppPalette.surfaceHigh
                Row {
                    id: card
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 12
                    KitIcon {
                        name: "download_done"
                        color: AppPalette.accent
                    }
                    Column {
                        width: parent.width - 34
                        spacing: 4
                        Label {
                            text: L10n.pick("Watch on the plane", "Uçakta izleyin")
                            font.weight: Font.DemiBold
                            color: AppPalette.text
                        }
                        Label {
                            objectName: "downloadsCardText"
                            width: parent.width
                            text: downloads.cardText
                            wrapMode: Text.Wrap
                            font.pixelSize: 13
                            color: AppPalette.textMuted
                        }
                    }
                }
            }
            Label {
                objectName: "downloadsPausedLine"
                visible: downloads.queuePaused
                width: parent.width
                padding: 16
                wrapMode: Text.Wrap
                text: L10n.pick("Queue paused — nothing downloads until you resume it.",
                                "Kuyruk duraklatıldı — sürdürene kadar hiçbir şey inmez.")
                color: AppPalette.warning
            }
            Repeater {
                model: downloads.model
                delegate: Loader {
                    id: holder
                    required property var block
                    required property int index
                    readonly property var modelData: block
                    width: column.width
                    sourceComponent: modelData.kind === "row" ? rowBlock
                                   : modelData.kind === "group" ? groupBlock
                                   : modelData.kind === "header" ? headerBlock : noteBlock
                    Component {
                        id: headerBlock
                        Label {
                            objectName: "downloadsHeader" + holder.index
                            text: holder.modelData.text
                            topPadding: 16
                            bottomPadding: 4
                            leftPadding: 16
                            font.pixelSize: 12
                            font.bold: true
                            font.letterSpacing: 1.2
                            color: AppPalette.accentStrong
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                    }
                    Component {
                        id: noteBlock
                        Label {
                            text: holder.modelData.text
                            leftPadding: 16
                            rightPadding: 16
                            bottomPadding: 4
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: AppPalette.textMuted
                        }
                    }
                    Component {
                        id: groupBlock
                        Item {
                            implicitHeight: 44
                            Label {
                                anchors.left: parent.left
                                anchors.leftMargin: 16
                                anchors.right: switchButton.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: holder.modelData.text
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.weight: Font.DemiBold
                                color: AppPalette.text
                            }
                            Button {
                                id: switchButton
                                objectName: "downloadsSwitch" + holder.modelData.id
                                anchors.right: parent.right
                                anchors.rightMargin: 16
                                anchors.verticalCenter: parent.verticalCenter
                                flat: true
                                text: holder.modelData.button
                                onClicked: downloads.switchTo(holder.modelData.id)
                            }
                        }
                    }
                    Component {
                        id: rowBlock
                        DownloadRow {
                            entry: holder.modelData
                            onPlay: page.play(holder.modelData.id)
                            onAct: name => page.rowAction(holder.modelData.id, name)
                        }
                    }
                }
            }
            Label {
                objectName: "downloadsFooter"
                width: parent.width
                padding: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: downloads.footerText
                font.pixelSize: 11
                color: AppPalette.textMuted
            }
        }
    }

    EmptyState {
        objectName: "downloadsEmpty"
        y: bar.height
        width: parent.width
        height: parent.height - y
        visible: !downloads.hasAnything
        icon: "download_for_offline"
        title: L10n.pick("Nothing downloaded yet", "Henüz bir şey indirilmedi")
        message: L10n.pick("Nothing downloaded yet. Tap \"Download for Flight Mode\" on a movie or an episode.",
                           "Henüz indirme yok. Bir film ya da bölümde \"Uçak Modu için indir\"e dokunun.")
    }
}
