pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Zelvo.Kit
import Zelvo.Player

// The controls over the video: the top bar (back, guide, list, the title
// and the buttons), the centre row and the bottom bar. A click never gives
// a control the keyboard focus; Tab and Shift+Tab move it round the
// controls (moveFocus), and the keys a focused control does not take are
// the screen's.
FocusScope {
    id: layer

    required property PlayerScreenItem screen
    signal backClicked()

    // The controls the keyboard reaches, in the order Tab visits them:
    // the top bar, the centre row, the bottom bar (seek bar, volume); only
    // those shown and usable.
    function ring() {
        const out = [];
        const collect = at => {
            if (!at.visible || !at.enabled)
                return;
            if (at instanceof T.AbstractButton || at instanceof T.Slider) {
                out.push(at);
                return;
            }
            for (let i = 0; i < at.children.length; ++i)
                collect(at.children[i]);
        };
        for (const part of [topBar, centreRow, bottomBar])
            collect(part);
        return out;
    }

    // The next (or the previous) control after the focused one gets the
    // focus, the controls showing; past either end the ring closes on the
    // screen itself, and the controls may hide again.
    function moveFocus(forward: bool) {
        layer.screen.showControls();
        const controls = layer.ring();
        const at = controls.indexOf(layer.Window.activeFocusItem);
        const next = at < 0 ? (forward ? 0 : controls.length - 1) : at + (forward ? 1 : -1);
        if (next < 0 || next >= controls.length)
            layer.screen.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
        else
            controls[next].forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
    }

    onActiveFocusChanged: layer.screen.setControlFocus(layer.activeFocus)
    // What a focused control leaves (Enter and Space it takes itself) goes
    // to the screen's key map: the player's keys hold wherever the focus is.
    Keys.onPressed: event => { event.accepted = layer.screen.key(event.key, event.modifiers, event.isAutoRepeat); }

    readonly property bool onDemand: !layer.screen.live
    readonly property int skipSeconds: layer.screen.singleSkipSeconds
    readonly property bool spot: layer.screen.hasEpisodeSpot

    // Hovering a bar keeps the controls up. (Each bar reports it: the
    // layer's id is out of reach inside an inline component.)
    component Bar: MouseArea {
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    Rectangle {
        anchors.fill: parent
        enabled: false
        gradient: Gradient {
            GradientStop { position: 0.0; color: PlayerChromePalette.scrim }
            GradientStop { position: 0.3; color: "transparent" }
            GradientStop { position: 0.65; color: "transparent" }
            GradientStop { position: 1.0; color: PlayerChromePalette.scrim }
        }
    }

    Bar {
        id: topBar
        onContainsMouseChanged: layer.screen.setOverBar(containsMouse)
        objectName: "playerTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: tail.implicitHeight + 16

        PlayerBarTail {
            id: tail
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            leading: [
                PlayerToolButton {
                    objectName: "playerBack"
                    iconName: "back"
                    tip: L10n.pick("Back", "Geri")
                    onClicked: layer.backClicked()
                },
                PlayerToolButton {
                    objectName: "playerGuide"
                    visible: layer.screen.live && !layer.screen.noAccount
                    iconName: "guide"
                    tip: L10n.pick("Program guide", "Program rehberi")
                    onClicked: layer.screen.openGuide()
                },
                PlayerToolButton {
                    objectName: "playerList"
                    visible: !layer.screen.noAccount
                    iconName: "list"
                    tip: L10n.pick("Channels, movies & series (C)", "Kanallar, filmler ve diziler (C)")
                    onClicked: layer.screen.openList()
                },
                Item { width: 4; height: 1 }
            ]
            middle: Column {
                width: parent ? parent.width : 0
                enabled: false
                Label {
                    objectName: "playerTitle"
                    width: parent.width
                    text: layer.screen.title
                    color: PlayerChromePalette.onScrim
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    style: Text.Raised
                    styleColor: PlayerChromePalette.scrim
                }
                Label {
                    objectName: "playerGuideLine"
                    visible: text !== ""
                    width: parent.width
                    text: layer.screen.live ? layer.screen.guideLine : ""
                    color: PlayerChromePalette.onScrimMuted
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
            }
            buttons: [
                PlayerStatusBadges {
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    speed: layer.screen.speed
                    onTapped: layer.screen.openOptions()
                },
                AbstractButton {
                    id: qualityChip
                    objectName: "playerQualityChip"
                    visible: layer.screen.qualityLabel !== ""
                    focusPolicy: Qt.NoFocus
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    padding: 8
                    Accessible.name: L10n.pick("Quality", "Kalite")
                    ToolTip.text: Accessible.name
                    ToolTip.visible: hovered
                    onClicked: layer.screen.pickQuality()
                    background: Rectangle {
                        radius: 16
                        color: PlayerChromePalette.scrimSoft
                        border.width: qualityChip.visualFocus ? AppTheme.focusWidth : 1
                        border.color: qualityChip.visualFocus ? AppPalette.focusRing : PlayerChromePalette.onScrimTrack
                    }
                    contentItem: Row {
                        spacing: 4
                        PlayerIcon { name: "layers"; size: 18 }
                        Label { text: layer.screen.qualityLabel; color: PlayerChromePalette.onScrim }
                    }
                },
                PlayerToolButton {
                    objectName: "playerAudioIptv"
                    visible: layer.screen.hasPlayer
                    iconName: "audio"
                    tip: L10n.pick("Audio", "Ses")
                    onClicked: layer.screen.openAudio()
                },
                PlayerToolButton {
                    objectName: "playerSubtitles"
                    visible: layer.screen.subtitlesOffered
                    iconName: "subtitles"
                    tip: L10n.pick("Subtitles", "Altyazı")
                    onClicked: layer.screen.openSubtitles()
                },
                PlayerToolButton {
                    objectName: "playerMultiview"
                    visible: !layer.screen.noAccount
                    iconName: "grid"
                    tip: L10n.pick("Multiview", "Çoklu Ekran")
                    onClicked: layer.screen.multiviewRequested()
                },
                PlayerToolButton {
                    objectName: "playerAspect"
                    visible: layer.width >= 700
                    iconName: layer.screen.nextAspectIcon
                    tip: layer.screen.nextAspectName + " (A)"
                    onClicked: layer.screen.cycleAspect()
                },
                PlayerToolButton {
                    objectName: "playerFullscreen"
                    iconName: layer.screen.windowFullscreen ? "fullscreen_exit" : "fullscreen"
                    tip: layer.screen.windowFullscreen ? L10n.pick("Exit full screen (F)", "Tam ekrandan çık (F)")
                                                       : L10n.pick("Full screen (F)", "Tam ekran (F)")
                    onClicked: layer.screen.toggleFullscreen()
                },
                PlayerToolButton {
                    objectName: "playerMore"
                    visible: layer.screen.hasPlayer && !layer.screen.noAccount
                    iconName: "more"
                    tip: L10n.pick("Playback options", "Oynatma seçenekleri")
                    onClicked: layer.screen.openOptions()
                }
            ]
        }
    }

    Row {
        id: centreRow
        objectName: "playerCentreRow"
        visible: layer.screen.hasPlayer && !layer.screen.failed
        anchors.centerIn: parent
        spacing: 0

        PlayerRoundButton {
            visible: layer.onDemand && layer.spot
            iconName: "previous"
            label: L10n.pick("Previous episode", "Önceki bölüm")
            tip: L10n.pick("Previous episode (P)", "Önceki bölüm (P)")
            onClicked: layer.screen.goEpisode(-1)
        }
        Item { visible: layer.onDemand && layer.spot; width: 12; height: 1 }
        PlayerRoundButton {
            objectName: "playerSkipBack"
            visible: layer.onDemand
            label: L10n.pick("Back %1 s", "Geri %1 sn").arg(layer.skipSeconds)
            tip: L10n.pick("Back %1 s (←)", "%1 sn geri (←)").arg(layer.skipSeconds)
            skipSeconds: layer.skipSeconds
            skipForward: false
            onClicked: layer.screen.skip(-layer.skipSeconds)
        }
        PlayerRoundButton {
            objectName: "playerPreviousChannel"
            visible: layer.screen.zapAvailable
            iconName: "previous"
            label: L10n.pick("Previous channel", "Önceki kanal")
            tip: L10n.pick("Previous channel (↑)", "Önceki kanal (↑)")
            onClicked: layer.screen.zap(-1)
        }
        Item { width: layer.spot ? 12 : 28; height: 1 }
        PlayerRoundButton {
            objectName: "playerPlayPause"
            big: true
            iconName: layer.screen.playing ? "pause" : "play"
            label: layer.screen.playing ? L10n.pick("Pause", "Duraklat") : L10n.pick("Play", "Oynat")
            tip: L10n.pick("Play/Pause (Space)", "Oynat/Duraklat (Boşluk)")
            onClicked: {
                layer.screen.togglePlay();
                layer.screen.restartHideTimer();
            }
        }
        Item { width: layer.spot ? 12 : 28; height: 1 }
        PlayerRoundButton {
            objectName: "playerSkipForward"
            visible: layer.onDemand
            label: L10n.pick("Forward %1 s", "İleri %1 sn").arg(layer.skipSeconds)
            tip: L10n.pick("Forward %1 s (→)", "%1 sn ileri (→)").arg(layer.skipSeconds)
            skipSeconds: layer.skipSeconds
            onClicked: layer.screen.skip(layer.skipSeconds)
        }
        Item { visible: layer.onDemand && layer.spot; width: 12; height: 1 }
        PlayerRoundButton {
            objectName: "playerNextEpisode"
            visible: layer.onDemand && layer.spot
            opacity: layer.screen.lastEpisode ? 0.35 : 1
            iconName: "next"
            label: L10n.pick("Next episode", "Sonraki bölüm")
            tip: L10n.pick("Next episode (N)", "Sonraki bölüm (N)")
            onClicked: if (!layer.screen.lastEpisode) layer.screen.goEpisode(1)
        }
        PlayerRoundButton {
            objectName: "playerNextChannel"
            visible: layer.screen.zapAvailable
            iconName: "next"
            label: L10n.pick("Next channel", "Sonraki kanal")
            tip: L10n.pick("Next channel (↓)", "Sonraki kanal (↓)")
            onClicked: layer.screen.zap(1)
        }
    }

    Bar {
        id: bottomBar
        onContainsMouseChanged: layer.screen.setOverBar(containsMouse)
        objectName: "playerBottomBar"
        visible: layer.onDemand ? (layer.screen.hasPlayer && !layer.screen.noAccount) : true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 56

        SeekBarRow {
            visible: layer.onDemand
            screen: layer.screen
            // The focused seek bar skips with the screen's keys.
            onSliderKeyPressed: event => { event.accepted = layer.screen.key(event.key, event.modifiers, event.isAutoRepeat); }
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.bottomMargin: 8
        }
        VolumeControl {
            objectName: "playerLiveVolume"
            visible: !layer.onDemand
            screen: layer.screen
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 16
            anchors.bottomMargin: 8
        }
    }
}
