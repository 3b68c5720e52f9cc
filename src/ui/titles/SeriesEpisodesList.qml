pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell
import Zelvo.Titles

// The series page's episodes panel: the action row or, while episodes are
// being selected, the selection bar; the season chips; the episode rows of
// the listed season (104 px each), one list per season.
Column {
    id: panel

    // The series page (SeriesDetailScreen).
    property var screen

    readonly property SeriesPage series: panel.screen.seriesState
    readonly property SeriesMarks marks: panel.screen.marks
    readonly property var actions: panel.screen.actions

    Flow {
        id: actionRow
        objectName: "seriesActions"
        visible: !panel.marks.selecting
        x: 12
        width: panel.width - 24
        spacing: 8
        bottomPadding: 8

        Button {
            objectName: "seriesPlay"
            highlighted: true
            text: "\u25B6 " + (panel.actions.play ?? "")
            onClicked: panel.screen._play(panel.actions.episodeId, panel.actions.startMs)
        }
        Button {
            objectName: "seriesFromStart"
            visible: panel.actions.fromStart === true
            flat: true
            text: "\u21BB " + L10n.pick("Play episode from start", "Bölümü baştan oynat")
            onClicked: panel.screen._play(panel.actions.episodeId, 0)
        }
        Button {
            objectName: "seriesDownload"
            visible: panel.actions.download === true
            flat: true
            text: "\u2B07 " + L10n.pick("Download season", "Sezonu indir")
            onClicked: panel.screen._downloadSeason()
        }
        Button {
            objectName: "seriesDeleteHistory"
            visible: panel.actions.deleteHistory === true
            flat: true
            text: L10n.pick("Delete watch history", "İzleme geçmişini sil")
            palette.buttonText: AppPalette.warning
            onClicked: panel.screen._deleteHistory()
        }
    }

    Column {
        id: pickBar
        objectName: "pickBar"
        visible: panel.marks.selecting
        x: 8
        width: panel.width - 20
        spacing: 4
        bottomPadding: 8

        Row {
            width: parent.width
            ToolButton {
                objectName: "pickClose"
                text: "\u2715"
                Accessible.name: L10n.pick("Cancel", "Vazgeç")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: panel.marks.endPicking()
            }
            Label {
                objectName: "pickCount"
                width: parent.width - 48 - pickAll.width
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.pick("%1 selected", "%1 seçildi").arg(panel.marks.pickedCount)
                color: AppPalette.text
                font.weight: Font.DemiBold
            }
            Button {
                id: pickAll
                objectName: "pickAll"
                flat: true
                enabled: panel.series.episodeIds.length > 0
                text: L10n.pick("Select All", "Tümünü Seç")
                onClicked: panel.marks.pickAll()
            }
        }
        Flow {
            width: parent.width
            spacing: 8
            Button {
                objectName: "pickWatched"
                highlighted: true
                enabled: panel.marks.pickedCount > 0
                text: "\u2713 " + L10n.pick("Watched", "İzlendi")
                onClicked: panel.screen._toast(panel.marks.markPicked(true))
            }
            Button {
                objectName: "pickUnwatched"
                flat: true
                enabled: panel.marks.pickedCount > 0
                text: L10n.pick("Unwatched", "İzlenmedi")
                onClicked: panel.screen._toast(panel.marks.markPicked(false))
            }
        }
    }

    WheelToHorizontal {
        width: panel.width
        height: 48
        row: strip

        Flickable {
            id: strip
            objectName: "seasonPicker"
            width: panel.width
            height: 48
            contentWidth: chips.width + 24
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Row {
                id: chips
                x: 12
                height: parent.height
                spacing: 8
                Repeater {
                    model: panel.series.seasons
                    delegate: Button {
                        id: chip
                        required property int modelData
                        objectName: "season" + chip.modelData
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.pick("Season %1", "Sezon %1").arg(chip.modelData)
                        checkable: false
                        highlighted: panel.series.season === chip.modelData
                        onClicked: panel.series.pickSeason(chip.modelData)
                        onPressAndHold: panel.screen._seasonMenu(chip.modelData)
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: panel.screen._seasonMenu(chip.modelData)
                        }
                    }
                }
            }
        }
    }

    Item { width: 1; height: 6 }

    ListView {
        id: list
        objectName: "episodeList"
        width: panel.width
        height: panel.height - y
        clip: true
        // One list per season, so each starts at its own position.
        model: panel.series.episodeIds
        bottomMargin: 24
        delegate: EpisodeTile {
            required property string modelData
            width: list.width
            height: 104
            tile: panel.screen.revision >= 0 ? panel.series.tile(modelData) : ({})
            seriesKey: Nav.keyOf(panel.screen.series)
            picked: panel.marks.selecting ? panel.marks.pickState(modelData) : undefined
            hasLongPress: panel.screen.hasStore
            onTapped: {
                if (panel.marks.selecting)
                    panel.marks.togglePicked(modelData);
                else
                    panel.screen._tapEpisode(modelData);
            }
            onLongPressed: {
                if (panel.marks.selecting)
                    panel.marks.togglePicked(modelData);
                else
                    panel.screen._episodeMenu(modelData);
            }
        }

        Connections {
            target: panel.series
            function onScrollReset(offset) {
                Qt.callLater(() => {
                    // Rows have a fixed height, so the laid-out list knows its full length.
                    list.forceLayout();
                    list.contentY = Math.min(offset, Math.max(0, list.contentHeight - list.height));
                });
            }
        }
    }
}
