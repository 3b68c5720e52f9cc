pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Subtitles

// "Subtitles from the internet": the query as a form, the languages and
// the source, the results; a download closes the page with its subtitle.
Page {
    id: screen
    objectName: "onlineSubtitlesScreen"

    required property OnlineSubtitlesPage page
    readonly property bool pushed: StackView.index > 0
    readonly property bool oneRow: screen.page.oneRow(screen.width, screen.page.series)
    readonly property bool searchLabel: screen.page.searchLabel(screen.width, screen.oneRow)

    Component.onDestruction: screen.page.dismiss()
    Connections {
        target: screen.page
        function onFinished() {
            const nav = screen.StackView.view;
            if (nav && nav.currentItem === screen)
                nav.pop();
        }
    }

    function submit() {
        screen.forceActiveFocus();
        screen.page.search();
    }
    function openLanguages() {
        screen.page.languagesOpened();
        AppDialogs.showAppSheet(screen, languagesSheet, {}, () => {
            if (Nav.isMounted(screen))
                screen.page.languagesClosed();
        });
    }

    component NumberField: TextField {
        inputMethodHints: Qt.ImhDigitsOnly
        validator: IntValidator { bottom: 0; top: 9999 }
        selectByMouse: true
        onAccepted: screen.submit()
    }

    Component {
        id: languagesSheet
        ColumnLayout {
            id: sheetBody
            signal closeSheet(var value)
            spacing: 0
            implicitHeight: Math.min(sheetColumn.implicitHeight, screen.height * 0.8)
            Label {
                Layout.margins: 16
                text: L10n.pick("Languages", "Diller")
                font.pixelSize: 18
                font.bold: true
                color: AppPalette.text
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                Column {
                    id: sheetColumn
                    width: sheetBody.width
                    Repeater {
                        model: screen.page.langs.length >= 0 ? screen.page.languageRows() : []
                        delegate: CheckDelegate {
                            required property var modelData
                            objectName: "onlineLang-" + modelData.code
                            width: sheetColumn.width
                            height: 44
                            text: modelData.name
                            checked: modelData.checked
                            onToggled: {
                                screen.page.toggleLanguage(modelData.code);
                                checked = Qt.binding(() => modelData.checked);
                            }
                        }
                    }
                }
            }
        }
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: screen.pushed ? 4 : 16
            spacing: 4
            ToolButton {
                objectName: "pageBack"
                visible: screen.pushed
                Accessible.name: L10n.pick("Back", "Geri")
                onClicked: screen.StackView.view.pop()
                contentItem: KitIcon { name: "chevron_left" }
            }
            Label {
                Layout.fillWidth: true
                text: L10n.pick("Subtitles from the internet", "İnternetten altyazı")
                elide: Text.ElideRight
                color: AppPalette.text
                Accessible.role: Accessible.Heading
            }
        }
    }

    EmptyState {
        objectName: "onlineNoService"
        anchors.fill: parent
        visible: screen.page.noService
        icon: "explore"
        message: L10n.pick("Enter a subtitle service key first: it takes a minute and is free.",
                           "Önce bir altyazı servisi anahtarı girin: bir dakikalık iş ve ücretsiz.")
        action: EmptyStateAction {
            label: L10n.pick("Set up subtitle services", "Altyazı servislerini ayarla")
            icon: "settings"
            onPressed: screen.page.setUp(screen)
        }
    }

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: 12
        visible: !screen.page.noService
        spacing: 8

        GridLayout {
            id: form
            objectName: "onlineForm"
            Layout.fillWidth: true
            columnSpacing: 8
            rowSpacing: 8

            TextField {
                objectName: "onlineTitle"
                Layout.row: 0
                Layout.column: 0
                Layout.fillWidth: true
                placeholderText: L10n.pick("Title", "Ad")
                text: screen.page.title
                selectByMouse: true
                onTextEdited: screen.page.title = text
                onAccepted: screen.submit()
            }
            NumberField {
                objectName: "onlineYear"
                Layout.row: 0
                Layout.column: 1
                Layout.preferredWidth: 76
                placeholderText: L10n.pick("Year", "Yıl")
                text: screen.page.year
                onTextEdited: screen.page.year = text
            }
            NumberField {
                objectName: "onlineSeason"
                visible: screen.page.series
                Layout.row: 0
                Layout.column: 2
                Layout.preferredWidth: 72
                placeholderText: L10n.pick("Season", "Sezon")
                text: screen.page.season
                onTextEdited: screen.page.season = text
            }
            NumberField {
                objectName: "onlineEpisode"
                visible: screen.page.series
                Layout.row: 0
                Layout.column: 3
                Layout.preferredWidth: 72
                placeholderText: L10n.pick("Episode", "Bölüm")
                text: screen.page.episode
                onTextEdited: screen.page.episode = text
            }
            RowLayout {
                id: choices
                objectName: "onlineChoices"
                Layout.row: screen.oneRow ? 0 : 1
                Layout.column: screen.oneRow ? 4 : 0
                Layout.columnSpan: screen.oneRow ? 1 : 5
                Layout.fillWidth: !screen.oneRow
                spacing: 8
                SubtitlePill {
                    id: sourcePill
                    objectName: "onlineSource"
                    glyph: "cloud"
                    text: screen.page.sourceLabel
                    warn: screen.page.sourceWarn
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.pick("Source", "Kaynak")
                    Layout.fillWidth: !screen.oneRow
                    Layout.preferredWidth: screen.oneRow ? Math.min(160, implicitWidth) : 1
                    Layout.maximumWidth: screen.oneRow ? 160 : Number.POSITIVE_INFINITY
                    onClicked: sourceMenu.open()
                    Menu {
                        id: sourceMenu
                        y: sourcePill.height
                        Repeater {
                            model: screen.page.sources
                            delegate: MenuItem {
                                id: sourceItem
                                required property var modelData
                                objectName: "onlineSource-" + modelData.wire
                                height: 48
                                onTriggered: screen.page.pickSource(screen, modelData.wire)
                                contentItem: RowLayout {
                                    spacing: 10
                                    KitIcon {
                                        name: sourceItem.modelData.checked ? "radio_checked" : "radio_unchecked"
                                        size: 20
                                        opacity: sourceItem.modelData.usable ? 1 : 0.5
                                        color: sourceItem.modelData.usable && sourceItem.modelData.checked
                                               ? AppPalette.accent : AppPalette.textMuted
                                    }
                                    ColumnLayout {
                                        spacing: 0
                                        Label {
                                            text: sourceItem.modelData.name
                                            color: sourceItem.modelData.usable ? AppPalette.text : AppPalette.textMuted
                                        }
                                        Label {
                                            visible: !sourceItem.modelData.usable
                                            text: L10n.pick("Key needed · tap to set it up", "Anahtar gerekli · ayarlamak için dokunun")
                                            font.pixelSize: 11
                                            color: AppPalette.textMuted
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                SubtitlePill {
                    objectName: "onlineLangs"
                    glyph: "translate"
                    text: screen.page.langsLabel
                    Accessible.name: L10n.pick("Languages", "Diller")
                    Layout.fillWidth: !screen.oneRow
                    Layout.preferredWidth: screen.oneRow ? Math.min(220, implicitWidth) : 2
                    Layout.maximumWidth: screen.oneRow ? 220 : Number.POSITIVE_INFINITY
                    onClicked: screen.openLanguages()
                }
                Button {
                    objectName: "onlineSeries"
                    checkable: true
                    checked: screen.page.series
                    text: L10n.pick("Series", "Dizi")
                    onToggled: screen.page.series = checked
                }
            }
            GlyphButton {
                objectName: "onlineGo"
                Layout.row: 0
                Layout.column: screen.oneRow ? 5 : 4
                enabled: !screen.page.busy
                glyph: "search"
                text: screen.searchLabel ? L10n.pick("Search", "Ara") : ""
                highlighted: !screen.searchLabel
                ToolTip.visible: hovered && !screen.searchLabel
                ToolTip.text: L10n.pick("Search", "Ara")
                Accessible.name: L10n.pick("Search", "Ara")
                onClicked: screen.submit()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: screen.page.sourceNote !== ""
            Label {
                objectName: "onlineSourceNote"
                Layout.fillWidth: true
                text: screen.page.sourceNote
                color: AppPalette.warning
                elide: Text.ElideRight
            }
            Button {
                objectName: "onlineSetKey"
                flat: true
                text: L10n.pick("Enter key", "Anahtarı gir")
                onClicked: screen.page.setUp(screen, screen.page.chosenSource)
            }
        }
        Repeater {
            model: screen.page.failureLines
            delegate: Label {
                required property string modelData
                objectName: "onlineFailure-" + modelData
                Layout.fillWidth: true
                text: modelData
                color: AppPalette.warning
                elide: Text.ElideRight
            }
        }
        Label {
            objectName: "onlineError"
            visible: screen.page.error !== ""
            Layout.fillWidth: true
            text: screen.page.error
            color: AppPalette.danger
            elide: Text.ElideRight
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppPalette.border
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator {
                objectName: "onlineBusy"
                anchors.centerIn: parent
                visible: !screen.page.ready || screen.page.busy
                running: visible
            }
            Label {
                objectName: "onlineEmpty"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 480)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: screen.page.ready && !screen.page.busy && text !== ""
                text: screen.page.emptyText
                color: AppPalette.textMuted
            }
            ListView {
                objectName: "onlineResults"
                anchors.fill: parent
                visible: screen.page.ready && !screen.page.busy
                clip: true
                model: screen.page.results
                bottomMargin: 24
                delegate: ItemDelegate {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "onlineResult" + index
                    width: ListView.view.width
                    onClicked: screen.page.pick(row.index)
                    contentItem: RowLayout {
                        spacing: 12
                        Rectangle {
                            implicitWidth: 36
                            implicitHeight: 36
                            radius: 18
                            color: AppPalette.accentSoft
                            Label {
                                anchors.centerIn: parent
                                text: row.modelData.badge
                                font.bold: true
                                font.pointSize: 12
                                color: AppPalette.text
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.title
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                color: AppPalette.text
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.modelData.detail
                                elide: Text.ElideRight
                                font.pixelSize: 12
                                color: row.modelData.accent ? AppPalette.accent : AppPalette.textMuted
                            }
                        }
                        BusyIndicator {
                            visible: screen.page.downloadingId === row.modelData.id
                            running: visible
                            implicitWidth: 22
                            implicitHeight: 22
                        }
                        KitIcon {
                            visible: screen.page.downloadingId !== row.modelData.id
                            name: "download"
                            color: AppPalette.textMuted
                        }
                    }
                }
            }
        }
    }
}
