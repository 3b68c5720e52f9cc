pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Settings
import Zelvo.Shell

// The playback section of the settings page: multiview, the player's
// controls and shortcuts, auto-play, subtitles and the language
// preferences behind the posters' match badges.
Column {
    id: section

    // The settings page, for navigation and sheets.
    required property Item view

    PlaybackSettings {
        id: playback
        portrait: section.view.Window.window ? section.view.Window.height > section.view.Window.width : false
    }

    Header {
        width: section.width
        title: L10n.pick("Playback", "Oynatma")
    }
    SettingsRow {
        objectName: "settingsMultiview"
        width: section.width
        title: L10n.pick("Multiview Layout", "Çoklu Ekran Düzeni")
        subtitle: playback.multiviewSubtitle
        glyph: "layers"
        // The row reads the stored choice again by itself.
        onActivated: SettingsSheets.showMultiviewSetup(section.view, null)
    }
    ControlsHideTile {
        width: section.width
    }
    SettingsRow {
        objectName: "settingsShortcuts"
        width: section.width
        title: L10n.text("shortcutsTitle")
        subtitle: L10n.pick("Skip amounts, arrow keys and seek preview", "Atlama süreleri, ok tuşları ve atlama önizlemesi")
        glyph: "swap_vert"
        onActivated: Nav.push(section.view, "ShortcutsSettingsScreen", {})
    }
    SettingsRow {
        objectName: "settingsAutoPlayNext"
        width: section.width
        shape: "switch"
        title: L10n.text("settingsAutoPlayNext")
        subtitle: L10n.text("settingsAutoPlayNextSub")
        glyph: "chevron_right"
        checked: playback.autoPlayNext
        onToggled: on => playback.setAutoPlayNext(on)
    }
    SettingsRow {
        objectName: "settingsSubtitleStyle"
        width: section.width
        title: L10n.text("subtitleStyleTitle")
        subtitle: L10n.pick("Color, background, size, outline", "Renk, arka plan, boyut, kenarlık")
        glyph: "verified_outline"
        onActivated: SettingsSheets.showSubtitleStyleSheet(section.view, null)
    }
    SettingsRow {
        objectName: "settingsEncoding"
        width: section.width
        title: L10n.text("subtitleEncoding")
        subtitle: playback.encodingLabel
        glyph: "filter_off"
        onActivated: SettingsSheets.pickSubtitleEncoding(section.view, playback.encoding, id => {
            if (id && Nav.isMounted(section.view))
                playback.setEncoding(id);
        })
    }
    Item {
        objectName: "settingsSubtitleSize"
        width: section.width
        implicitHeight: Math.max(56, sizeRow.implicitHeight + 16)

        RowLayout {
            id: sizeRow
            x: 16
            width: parent.width - 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            KitIcon {
                name: "swap_vert"
                color: AppPalette.textMuted
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    Layout.fillWidth: true
                    text: L10n.pick("Subtitle Size", "Altyazı Boyutu")
                    font.pixelSize: 16
                    color: AppPalette.text
                }
                Label {
                    objectName: "subtitleSizeText"
                    text: playback.sizeText
                    font.pixelSize: 13
                    color: AppPalette.textMuted
                }
            }
            ToolButton {
                objectName: "subtitleSmaller"
                enabled: playback.canShrink
                Accessible.name: L10n.pick("Smaller subtitles", "Altyazıyı küçült")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: playback.shrink()
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: "A\u2212"
                    font.pixelSize: 15
                    color: parent.enabled ? AppPalette.text : AppPalette.textFaint
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            ToolButton {
                objectName: "subtitleLarger"
                enabled: playback.canGrow
                Accessible.name: L10n.pick("Larger subtitles", "Altyazıyı büyüt")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: playback.grow()
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: "A+"
                    font.pixelSize: 19
                    color: parent.enabled ? AppPalette.text : AppPalette.textFaint
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
    SettingsRow {
        objectName: "settingsSubServices"
        width: section.width
        title: L10n.text("subSvcTitle")
        subtitle: L10n.text("subSvcSubtitle")
        glyph: "search"
        onActivated: SettingsSheets.openSubtitleServices(section.view)
    }
    Item {
        width: section.width
        implicitHeight: langIntro.implicitHeight + 24

        Column {
            id: langIntro
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 4

            Label {
                width: parent.width
                text: L10n.text("langSettingsTitle")
                wrapMode: Text.Wrap
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: AppPalette.text
            }
            Label {
                width: parent.width
                text: L10n.pick("If you set preferences, a badge appears at the top right of movie and series posters: green ✓ matches, yellow – unknown, red ✕ doesn't match. The \"Only matching\" filter also becomes available on the Movies/Series screens.",
                                "Seçim yaparsanız film ve dizi afişlerinin sağ üstünde işaret çıkar: yeşil ✓ uyuyor, sarı – bilinmiyor, kırmızı ✕ uymuyor. Filmler/Diziler ekranında \"sadece uyanlar\" filtresi de açılır.")
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppPalette.textMuted
            }
        }
    }
    LangPicker {
        objectName: "langAudioWanted"
        width: section.width
        title: L10n.text("audioWanted")
        subtitle: L10n.pick("Leave empty to accept any language that isn't blocked", "Boş bırakırsanız engellenmeyen her dil kabul")
        selected: playback.audioWanted
        onChanged: codes => playback.setAudioWanted(codes)
    }
    LangPicker {
        objectName: "langAudioBlocked"
        width: section.width
        title: L10n.text("audioBlocked")
        subtitle: L10n.pick("Pick the dub languages you want to avoid", "örn. Türkçe dublaj istemiyorsanız Türkçe seçin")
        selected: playback.audioBlocked
        onChanged: codes => playback.setAudioBlocked(codes)
    }
    LangPicker {
        objectName: "langSubsRequired"
        width: section.width
        title: L10n.text("subsRequired")
        selected: playback.subsRequired
        onChanged: codes => playback.setSubsRequired(codes)
    }
    SettingsRow {
        objectName: "settingsNativeOk"
        width: section.width
        shape: "switch"
        title: L10n.text("nativeOk")
        subtitle: L10n.text("nativeOkSubtitle")
        glyph: "verified"
        checked: playback.nativeOk
        onToggled: on => playback.setNativeOk(on)
    }
}
