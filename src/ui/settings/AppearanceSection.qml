pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Settings
import Zelvo.Shell

// The appearance section of the settings page: theme, page background,
// posters in the grids, the search focus and the OMDb key.
Column {
    id: section

    // The settings page, for dialogs.
    required property Item view

    function editOmdbKey() {
        const layer = DialogsHost.layerFor(section.view);
        if (!layer)
            return;
        const dialog = omdbDialog.createObject(layer, { parent: layer, initial: appearance.omdbKey() }) as OmdbKeyDialog;
        dialog.answered.connect(text => {
            dialog.destroy();
            if (text !== undefined)
                appearance.saveOmdbKey(text);
        });
        dialog.open();
    }

    AppearanceSettings {
        id: appearance
    }

    Component {
        id: omdbDialog
        OmdbKeyDialog {}
    }

    Header {
        width: section.width
        title: L10n.pick("Appearance", "Görünüm")
    }
    Item {
        width: section.width
        implicitHeight: themeBlock.implicitHeight + 16

        Column {
            id: themeBlock
            x: 16
            y: 8
            width: parent.width - 32
            spacing: 8

            Label {
                text: L10n.pick("Theme", "Tema")
                font.pixelSize: 16
                color: AppPalette.text
            }
            Row {
                objectName: "themePicker"
                Accessible.role: Accessible.PageTabList
                Accessible.name: L10n.pick("App theme", "Uygulama teması")

                Repeater {
                    model: [L10n.pick("Black", "Siyah"), L10n.pick("Graphite", "Grafit"), L10n.pick("Light", "Açık")]
                    delegate: Button {
                        required property string modelData
                        required property int index
                        objectName: "themePicker_" + index
                        kind: "segment"
                        segmentPosition: index === 0 ? "first" : index === 2 ? "last" : "middle"
                        checked: appearance.theme === index
                        text: modelData
                        onClicked: appearance.chooseTheme(index)
                    }
                }
            }
            Label {
                objectName: "themeSubtitle"
                width: parent.width
                text: appearance.themeSubtitle
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: AppPalette.textMuted
            }
        }
    }
    BackdropPicker {
        width: section.width
    }
    SettingsRow {
        objectName: "settingsShowTitles"
        width: section.width
        shape: "switch"
        title: L10n.text("posterTitles")
        glyph: "layers"
        checked: appearance.showTitles
        onToggled: on => appearance.setShowTitles(on)
    }
    Item {
        objectName: "gridColumns"
        width: section.width
        implicitHeight: gridBlock.implicitHeight + 16

        Column {
            id: gridBlock
            x: 54
            y: 8
            width: parent.width - 70
            spacing: 2

            Label {
                width: parent.width
                text: L10n.pick("Posters in a Row", "Sıradaki Poster Sayısı")
                wrapMode: Text.Wrap
                font.pixelSize: 16
                color: AppPalette.text
            }
            Label {
                width: parent.width
                text: L10n.pick("How many posters side by side; Auto fits the window's width",
                                "Yan yana kaç poster görüneceği; Oto pencere genişliğine göre")
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: AppPalette.textMuted
            }
            Item {
                width: 1
                height: 8
            }
            Row {
                Repeater {
                    model: appearance.gridChoices
                    delegate: Button {
                        required property int modelData
                        required property int index
                        objectName: "gridColumns_" + modelData
                        kind: "segment"
                        segmentPosition: index === 0 ? "first" : index === appearance.gridChoices.length - 1 ? "last" : "middle"
                        checked: appearance.gridColumns === modelData
                        text: modelData === 0 ? L10n.pick("Auto", "Oto") : String(modelData)
                        onClicked: appearance.setGridColumns(modelData)
                    }
                }
            }
        }
        KitIcon {
            x: 16
            y: 12
            name: "live_tv"
            color: AppPalette.textMuted
        }
    }
    SettingsRow {
        objectName: "settingsFocusSearch"
        width: section.width
        shape: "switch"
        title: L10n.text("focusSearchOnOpen")
        glyph: "search"
        checked: appearance.focusSearch
        onToggled: on => appearance.setFocusSearch(on)
    }
    SettingsRow {
        objectName: "settingsOmdbKey"
        width: section.width
        shape: "action"
        title: L10n.text("omdbTitle")
        subtitle: appearance.omdbSaved ? L10n.text("omdbSaved") : L10n.text("omdbOptional")
        glyph: "verified_outline"
        onActivated: section.editOmdbKey()
    }
}
