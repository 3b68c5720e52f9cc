pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Settings
import Zelvo.Shell

// The player's skip, gesture and seek-preview settings. Every control
// stores a copy of the stored "playerShortcuts" with one field changed;
// the page shows the object as read at its last own write.
Page {
    id: screen
    objectName: "shortcutsSettingsScreen"

    readonly property bool pushed: StackView.index > 0

    // done(n): the accepted whole number, or undefined when cancelled.
    function askSeconds(current, min, title, done) {
        const layer = DialogsHost.layerFor(screen);
        if (!layer) {
            done(undefined);
            return;
        }
        const dialog = secondsDialog.createObject(layer, {
            parent: layer,
            title: title,
            initial: current,
            min: min
        }) as SecondsDialog;
        dialog.answered.connect(seconds => {
            dialog.destroy();
            done(seconds);
        });
        dialog.open();
    }

    function typeSeconds(title, current, min, field) {
        screen.askSeconds(current, min, title, seconds => {
            if (seconds !== undefined && Nav.isMounted(screen))
                shortcuts.storeTypedSeconds(field, seconds);
        });
    }

    ShortcutsSettings {
        id: shortcuts
    }

    Component {
        id: secondsDialog
        SecondsDialog {}
    }

    // The number of seconds a skip jumps, inside a backward arrow.
    component SkipGlyph: Item {
        property color color: AppPalette.textMuted
        property int seconds
        implicitWidth: 24
        implicitHeight: 24
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: "\u21BA"
            font.pixelSize: 24
            color: parent.color
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: parent.seconds
            font.pixelSize: 8
            font.bold: true
            color: parent.color
        }
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: screen.pushed ? 4 : 16
            anchors.rightMargin: 12
            spacing: 4

            ToolButton {
                objectName: "pageBack"
                visible: screen.pushed
                Accessible.name: L10n.pick("Back", "Geri")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: screen.StackView.view.pop()
                contentItem: KitIcon {
                    name: "chevron_left"
                }
            }
            Label {
                Layout.fillWidth: true
                text: L10n.text("shortcutsTitle")
                elide: Text.ElideRight
                color: AppPalette.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "shortcutsList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: rows.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: rows
            width: scroller.width

            Header {
                width: rows.width
                place: "shortcuts"
                title: L10n.pick("Skipping", "Atlama")
            }
            SettingsRow {
                objectName: "shortcutsSkip"
                width: rows.width
                shape: "switch"
                title: L10n.text("shortcutsSkipMaster")
                subtitle: L10n.pick("Double-tap or hold a side of the picture, or use the arrow keys, to jump.",
                                    "Atlamak için görüntünün bir kenarına çift dokunun ya da basılı tutun veya ok tuşlarını kullanın.")
                glyph: "swap_vert"
                checked: shortcuts.skipEnabled
                onToggled: on => shortcuts.set("skipEnabled", on)
            }
            SettingsRow {
                objectName: "shortcutsTapSeek"
                width: rows.width
                shape: "switch"
                switchable: shortcuts.skipEnabled
                title: L10n.pick("Single Tap on the Sides Skips", "Kenarlara Tek Dokunuş Atlatır")
                subtitle: L10n.pick("Off: a single tap only shows or hides the controls; double-tap to skip.",
                                    "Kapalıyken tek dokunuş yalnızca kontrolleri gösterir veya gizler; atlamak için çift dokunun.")
                glyph: "chevron_right"
                checked: shortcuts.tapSideSeekEnabled
                onToggled: on => shortcuts.set("tapSideSeekEnabled", on)
            }
            StepperRow {
                id: skipStep
                objectName: "skipStep"
                width: rows.width
                title: L10n.text("shortcutsSingleSkip")
                subtitle: L10n.pick("How far the back / forward buttons, the arrow keys, the remote and the lock screen jump per press.",
                                    "Geri / ileri düğmeleri, ok tuşları, kumanda ve kilit ekranı bir basışta bu kadar atlar.")
                value: SettingsText.seconds(shortcuts.singleSkipSeconds)
                leading: Component {
                    SkipGlyph {
                        seconds: shortcuts.singleSkipSeconds
                    }
                }
                decrease: shortcuts.singleSkipSeconds > 1 ? () => shortcuts.set("singleSkipSeconds", shortcuts.singleSkipSeconds - 1) : null
                increase: shortcuts.singleSkipSeconds < 300 ? () => shortcuts.set("singleSkipSeconds", shortcuts.singleSkipSeconds + 1) : null
                valueTap: () => screen.typeSeconds(skipStep.title, shortcuts.singleSkipSeconds, 1, "singleSkipSeconds")
            }
            SettingsRow {
                objectName: "shortcutsDoubleSkip"
                width: rows.width
                shape: "switch"
                switchable: shortcuts.skipEnabled
                title: L10n.pick("Double-Tap to Jump Further", "Daha Uzun Atlamak İçin Çift Dokunun")
                subtitle: L10n.pick("A quick second tap jumps the longer amount.", "Hızlı ikinci dokunuş daha uzun süre atlar.")
                glyph: "chevron_right"
                checked: shortcuts.doubleSkipEnabled
                onToggled: on => shortcuts.set("doubleSkipEnabled", on)
            }
            StepperRow {
                id: doubleSkip
                objectName: "doubleSkip"
                width: rows.width
                enabled: shortcuts.skipEnabled && shortcuts.doubleSkipEnabled
                title: L10n.pick("Double-Tap Amount", "Çift Dokunma Süresi")
                value: SettingsText.seconds(shortcuts.doubleSkipSeconds)
                leading: Component {
                    SkipGlyph {
                        seconds: 30
                        transform: Scale { xScale: -1; origin.x: 12 }
                    }
                }
                decrease: shortcuts.doubleSkipSeconds > 5 ? () => shortcuts.set("doubleSkipSeconds", shortcuts.doubleSkipSeconds - 5) : null
                increase: shortcuts.doubleSkipSeconds < 300 ? () => shortcuts.set("doubleSkipSeconds", shortcuts.doubleSkipSeconds + 5) : null
                valueTap: () => screen.typeSeconds(doubleSkip.title, shortcuts.doubleSkipSeconds, 5, "doubleSkipSeconds")
            }
            SettingsRow {
                objectName: "shortcutsHold"
                width: rows.width
                shape: "switch"
                switchable: shortcuts.skipEnabled
                title: L10n.text("shortcutsHoldEnabled")
                subtitle: L10n.pick("Press and hold a side to seek continuously.", "Sürekli sarmak için bir kenarı basılı tutun.")
                glyph: "chevron_right"
                checked: shortcuts.holdToSeekEnabled
                onToggled: on => shortcuts.set("holdToSeekEnabled", on)
            }
            StepperRow {
                objectName: "holdSpeed"
                width: rows.width
                enabled: shortcuts.skipEnabled && shortcuts.holdToSeekEnabled
                title: L10n.pick("Fast-Forward Speed", "Sarma Hızı")
                value: shortcuts.holdSpeedText
                leading: Component {
                    KitIcon {
                        name: "timelapse"
                    }
                }
                decrease: shortcuts.holdSpeed > 1.5 ? () => shortcuts.set("holdSpeed", shortcuts.holdSpeed - 0.5) : null
                increase: shortcuts.holdSpeed < 8.0 ? () => shortcuts.set("holdSpeed", shortcuts.holdSpeed + 0.5) : null
            }

            Header {
                width: rows.width
                place: "shortcuts"
                title: L10n.pick("Gestures", "Hareketler")
            }
            SettingsRow {
                objectName: "shortcutsBrightness"
                width: rows.width
                shape: "switch"
                title: L10n.pick("Brightness on the Left Edge", "Sol Kenarda Parlaklık")
                subtitle: L10n.pick("Drag up or down on the left edge to set the screen brightness (phones and tablets).",
                                    "Ekran parlaklığını ayarlamak için sol kenarda yukarı veya aşağı sürükleyin (telefon ve tabletler).")
                glyph: "swap_vert"
                checked: shortcuts.brightnessDragEnabled
                onToggled: on => shortcuts.set("brightnessDragEnabled", on)
            }
            SettingsRow {
                objectName: "shortcutsVolumeEdge"
                width: rows.width
                shape: "switch"
                title: L10n.pick("Volume on the Right Edge", "Sağ Kenarda Ses")
                subtitle: L10n.pick("Drag up or down on the right edge to set the volume.",
                                    "Sesi ayarlamak için sağ kenarda yukarı veya aşağı sürükleyin.")
                glyph: "swap_vert"
                checked: shortcuts.volumeDragEnabled
                onToggled: on => shortcuts.set("volumeDragEnabled", on)
            }
            SettingsRow {
                objectName: "shortcutsSwipeVolume"
                width: rows.width
                shape: "switch"
                title: L10n.pick("Swipe to Change the Volume", "Kaydırarak Sesi Değiştirin")
                subtitle: L10n.pick("A vertical swipe over the picture changes the volume.",
                                    "Görüntü üzerinde dikey kaydırma sesi değiştirir.")
                glyph: "swap_vert"
                checked: shortcuts.swipeVolumeEnabled
                onToggled: on => shortcuts.set("swipeVolumeEnabled", on)
            }
            SettingsRow {
                objectName: "shortcutsSubtitleDelay"
                width: rows.width
                shape: "switch"
                title: L10n.pick("Drag to Adjust Subtitle Timing", "Sürükleyerek Altyazı Zamanlaması")
                subtitle: L10n.pick("Only while a subtitle is on: a horizontal drag nudges its delay in 0.1 s steps.",
                                    "Yalnızca altyazı açıkken: yatay sürükleme gecikmeyi 0,1 sn adımlarla ayarlar.")
                glyph: "timelapse"
                checked: shortcuts.subtitleDelayGestureEnabled
                onToggled: on => shortcuts.set("subtitleDelayGestureEnabled", on)
            }

            Header {
                width: rows.width
                place: "shortcuts"
                title: L10n.pick("Seek Preview", "Atlama Önizlemesi")
            }
            SettingsRow {
                objectName: "shortcutsSeekPreview"
                width: rows.width
                shape: "switch"
                title: L10n.pick("Show a Preview While Seeking", "Atlarken Önizleme Gösterin")
                subtitle: L10n.pick("A small frame shows where you will land (recordings only).",
                                    "Küçük bir kare nereye geleceğinizi gösterir (yalnızca kayıtlar).")
                glyph: "layers"
                checked: shortcuts.seekPreviewEnabled
                onToggled: on => shortcuts.set("seekPreviewEnabled", on)
            }
            Item {
                objectName: "previewSize"
                width: rows.width
                implicitHeight: sizeRow.implicitHeight + 16

                RowLayout {
                    id: sizeRow
                    x: 16
                    y: 8
                    width: parent.width - 32
                    spacing: 16

                    KitIcon {
                        name: "layers"
                        color: shortcuts.seekPreviewEnabled ? AppPalette.textMuted : AppPalette.textFaint
                    }
                    Label {
                        Layout.fillWidth: true
                        text: L10n.pick("Preview Size", "Önizleme Boyutu")
                        wrapMode: Text.Wrap
                        color: shortcuts.seekPreviewEnabled ? AppPalette.text : AppPalette.textFaint
                    }
                    Row {
                        enabled: shortcuts.seekPreviewEnabled

                        Repeater {
                            model: [L10n.pick("Small", "Küçük"), L10n.pick("Medium", "Orta"), L10n.pick("Large", "Büyük")]
                            delegate: Button {
                                required property string modelData
                                required property int index
                                objectName: "previewSize_" + index
                                kind: "segment"
                                segmentPosition: index === 0 ? "first" : index === 2 ? "last" : "middle"
                                checked: shortcuts.previewSize === index
                                text: modelData
                                onClicked: shortcuts.set("previewSize", index)
                            }
                        }
                    }
                }
            }
        }
    }
}
