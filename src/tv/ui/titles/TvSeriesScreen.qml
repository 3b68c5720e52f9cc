import QtQuick
import QtQuick.Controls.Material.impl as MaterialImpl
import Zelvo.Kit
import Zelvo.Tv.Kit
import Zelvo.Tv.Titles

// One series on the television: the title header with the main play
// button, then the season chips and the episode list of the chosen season.
TvRoute {
    id: screen
    objectName: "tvSeriesScreen"

    // A series of the catalogue: its key, or a card map with "key".
    property var series

    readonly property real f: TvScale.factor
    readonly property var head: seriesPage.head

    TvSeriesPage {
        id: seriesPage
        view: screen
        series: screen.series
        episodeList: episodeGroup
        onChipFocusWanted: season => {
            for (let i = 0; i < chips.count; ++i) {
                const chip = chips.itemAtIndex(i);
                if (chip && chip.season === season) {
                    chips.positionViewAtIndex(i, ListView.Contain);
                    TvFocusNav.focusAfterFrame(chip);
                    return;
                }
            }
        }
    }

    Column {
        id: body
        anchors.fill: parent
        spacing: 20 * screen.f

        TvTitleHeader {
            id: header
            width: parent.width
            height: implicitHeight
            title: screen.head.title ?? ""
            poster: screen.head.poster ?? ""
            meta: screen.head.meta ?? ""
            plot: screen.head.plot ?? ""
            markLabel: seriesPage.markLabel
            markWatched: seriesPage.markWatched

            TvButton {
                objectName: "primary"
                visible: seriesPage.mainText !== ""
                icon: "play"
                text: seriesPage.mainText
                primary: true
                autofocus: true
                onActivated: seriesPage.playMain(screen)
            }
            TvButton {
                objectName: "start"
                visible: seriesPage.startText !== ""
                icon: "history"
                text: seriesPage.startText
                onActivated: seriesPage.playFromStart(screen)
            }
            TvFavButton {
                page: seriesPage
            }
        }

        // Below the header, inside the safe insets.
        Column {
            id: lower
            x: TvSafeArea.left * screen.f
            width: parent.width - (TvSafeArea.left + TvSafeArea.right) * screen.f
            height: parent.height - y - TvSafeArea.bottom * screen.f
            spacing: 20 * screen.f

            MaterialImpl.BusyIndicatorImpl {
                objectName: "tvSeriesLoading"
                visible: seriesPage.loading
                running: visible
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48 * screen.f
                height: 48 * screen.f
                color: AppPalette.accent
            }

            // Failed, or nothing to show: one line, read out when it appears.
            Row {
                visible: seriesPage.stateLine !== ""
                spacing: 20 * screen.f
                TvText {
                    id: stateLine
                    objectName: "tvSeriesState"
                    anchors.verticalCenter: parent.verticalCenter
                    text: seriesPage.stateLine
                    tvStyle: "body"
                    color: seriesPage.canRetry ? AppPalette.danger : AppPalette.textMuted
                    maximumLineCount: 1
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                    onTextChanged: if (stateLine.text !== "") TvMessenger.announce(stateLine.text)
                }
                TvButton {
                    objectName: "tvSeriesRetry"
                    visible: seriesPage.canRetry
                    icon: "refresh"
                    text: L10n.pick("Try again", "Tekrar dene")
                    autofocus: seriesPage.seasons.length === 0
                    onActivated: seriesPage.retry()
                }
            }

            // The season chips and "Watched status", one group.
            ListView {
                id: chips
                objectName: "tvSeasonChips"
                TvFocus.group: true
                visible: !seriesPage.loading && seriesPage.stateLine === ""
                width: parent.width
                height: 56 * screen.f
                orientation: ListView.Horizontal
                spacing: 12 * screen.f
                // By count: the chips stay (and keep the focus) through rebuilds.
                model: seriesPage.seasons.length
                delegate: TvChip {
                    required property int index
                    readonly property int season: seriesPage.seasons[index] || 0
                    objectName: "tvSeasonChip." + season
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    text: L10n.pick("Season ", "Sezon ") + season
                    selected: season === seriesPage.season
                    longPressable: seriesPage.hasStore
                    onActivated: seriesPage.pickSeason(season)
                    onLongPressed: seriesPage.seasonOptions(this, season)
                }
                footer: Item {
                    width: watchedButton.visible ? watchedButton.width + 12 * screen.f : 0
                    height: chips.height
                    TvButton {
                        id: watchedButton
                        objectName: "tvSeriesWatched"
                        x: 12 * screen.f
                        anchors.verticalCenter: parent.verticalCenter
                        visible: seriesPage.hasStore
                        icon: "check"
                        text: L10n.pick("Watched status", "İzlenme durumu")
                        onActivated: seriesPage.seriesOptions(this)
                    }
                }
            }

            Item {
                id: episodeGroup
                objectName: "episodes"
                TvFocus.group: true
                visible: chips.visible
                width: parent.width
                height: Math.max(0, lower.height - y)

                ListView {
                    id: episodeList
                    objectName: "season-" + seriesPage.season
                    anchors.fill: parent
                    clip: true
                    spacing: 8 * screen.f
                    cacheBuffer: 900
                    // Another season is another list: it opens at its top.
                    readonly property int shownSeason: seriesPage.season
                    onShownSeasonChanged: positionViewAtBeginning()
                    model: seriesPage.season >= 0 ? seriesPage.rows.length : 0
                    delegate: TvFocusable {
                        id: row
                        required property int index
                        readonly property var episode: seriesPage.rows[index] || ({})
                        objectName: "tvEpisode." + (episode.id || "")
                        width: episodeList.width
                        radius: 8 * screen.f
                        focusScale: 1.01
                        selectable: true
                        longPressable: seriesPage.hasStore
                        semanticLabel: (episode.code || "") + " " + (episode.title || "")
                        onActivated: seriesPage.playEpisode(screen, episode.id)
                        onLongPressed: seriesPage.episodeOptions(this, episode.id)

                        Rectangle {
                            anchors.fill: parent
                            implicitHeight: 64 * screen.f
                            radius: 8 * screen.f
                            color: row.focused ? AppPalette.surfaceHigh
                                   : row.episode.current ? AppPalette.surface : "transparent"

                            Rectangle {
                                objectName: "tvEpisodeCurrent"
                                visible: row.episode.current === true
                                width: 4 * screen.f
                                height: parent.height
                                radius: 2 * screen.f
                                color: AppPalette.accent
                            }
                            Row {
                                x: 20 * screen.f
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 40 * screen.f
                                spacing: 16 * screen.f
                                TvText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: row.episode.code || ""
                                    tvStyle: "caption"
                                }
                                TvText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, parent.width * 0.55)
                                    text: row.episode.title || ""
                                    tvStyle: "label"
                                    weight: Font.DemiBold
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                }
                                Rectangle {
                                    objectName: "tvEpisodeProgress"
                                    visible: (row.episode.fraction || 0) > 0
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 120 * screen.f
                                    height: 4 * screen.f
                                    radius: 2 * screen.f
                                    color: AppPalette.border
                                    Rectangle {
                                        width: parent.width * Math.min(1, row.episode.fraction || 0)
                                        height: parent.height
                                        radius: parent.radius
                                        color: AppPalette.accent
                                    }
                                }
                                KitIcon {
                                    objectName: "tvEpisodeWatched"
                                    visible: row.episode.watched === true
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "check_circle"
                                    size: 22 * screen.f
                                    color: AppPalette.accent
                                    Accessible.name: L10n.pick("Watched", "İzlendi")
                                }
                                // The download mark of a later area, fed the
                                // adapter's row; nothing without a download.
                                TvNamedSlot {
                                    id: markSlot
                                    objectName: "tvEpDownload-" + (row.episode.id || "")
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "TvDownloadMark"
                                    active: row.episode.download !== undefined
                                    properties: ({ row: row.episode.download })
                                    Binding {
                                        target: markSlot.made
                                        when: markSlot.made !== null
                                        property: "row"
                                        value: row.episode.download
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
