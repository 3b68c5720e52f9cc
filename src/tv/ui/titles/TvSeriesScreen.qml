import QtQuick
import QtQuick.Controls.Material.impl as MaterialImpl
import Zelvo.Kit
import Zelvo.Tv.Kit
import Zelvo.Tv.Shell
import Zelvo.Tv.Titles

// One series on the television: the title header with the main play
// button, then the season chips and the episode list of the chosen season.
TvRoute {
    id: screen
    objectName: "tvSeriesScreen"

    // A series of the catalogue: its key, or a card map with "key".
    property var series

    readonly property real f: TvScale.factor
    readonly property var head: page.head

    TvSeriesPage {
        id: page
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
        Component.onCompleted: page.start()
    }

    // A component of a later area by its page-table name; nothing until it
    // exists. Made here: a Loader of Qt 6.4 cannot make such a component.
    function make(name, parent, props) {
        const url = TvNav.pageUrl(name);
        if (url.toString() === "")
            return null;
        const component = Qt.createComponent(url);
        return component.status === Component.Ready ? component.createObject(parent, props) : null;
    }

    Column {
        id: body
        x: TvSafeArea.left * screen.f
        y: TvSafeArea.top * screen.f
        width: screen.width - (TvSafeArea.left + TvSafeArea.right) * screen.f
        height: screen.height - (TvSafeArea.top + TvSafeArea.bottom) * screen.f
        spacing: 20 * screen.f

        // The header: poster, title, summary, mark, plot and the actions.
        Row {
            id: header
            TvFocus.group: true
            width: parent.width
            spacing: 32 * screen.f

            Rectangle {
                objectName: "tvDetailPoster"
                width: 200 * screen.f
                height: 300 * screen.f
                radius: 10 * screen.f
                color: AppPalette.surface
                clip: true
                TvImage {
                    anchors.fill: parent
                    url: screen.head.poster || ""
                }
            }

            Column {
                width: header.width - 200 * screen.f - header.spacing
                spacing: 12 * screen.f

                TvText {
                    objectName: "tvDetailTitle"
                    width: parent.width
                    text: screen.head.title || ""
                    tvStyle: "titleLg"
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                TvText {
                    objectName: "tvDetailMeta"
                    width: parent.width
                    visible: text !== ""
                    text: screen.head.meta || ""
                    tvStyle: "label"
                    color: AppPalette.textMuted
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                Row {
                    objectName: "tvWatched"
                    visible: (screen.head.markLabel || "") !== ""
                    spacing: 8 * screen.f
                    Accessible.name: screen.head.markLabel || ""
                    KitIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: screen.head.markFinished ? "check_circle" : "timelapse"
                        size: 22 * screen.f
                        color: AppPalette.accent
                    }
                    TvText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: screen.head.markLabel || ""
                        tvStyle: "label"
                        weight: Font.DemiBold
                    }
                }
                TvText {
                    objectName: "tvDetailPlot"
                    width: parent.width
                    visible: text !== ""
                    text: screen.head.plot || ""
                    tvStyle: "muted"
                    wrapMode: Text.Wrap
                    maximumLineCount: 8
                    elide: Text.ElideRight
                }
                Flow {
                    width: parent.width
                    spacing: 12 * screen.f
                    TvButton {
                        objectName: "primary"
                        visible: page.mainText !== ""
                        icon: "play"
                        text: page.mainText
                        primary: true
                        autofocus: true
                        onActivated: page.playMain(screen)
                    }
                    TvButton {
                        objectName: "start"
                        visible: page.startText !== ""
                        icon: "skip_back"
                        text: page.startText
                        onActivated: page.playFromStart(screen)
                    }
                    TvButton {
                        objectName: "fav"
                        icon: page.favorite ? "favorite" : "favorite_border"
                        text: page.favorite ? L10n.pick("Remove from Favorites", "Favorilerden çıkar")
                                             : L10n.pick("Add to Favorites", "Favorilere ekle")
                        onActivated: page.toggleFavorite()
                    }
                }
            }
        }

        MaterialImpl.BusyIndicatorImpl {
            objectName: "tvSeriesLoading"
            visible: page.loading
            running: visible
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48 * screen.f
            height: 48 * screen.f
            color: AppPalette.accent
        }

        // Failed, or nothing to show: one line, read out when it appears.
        Row {
            visible: page.stateLine !== ""
            spacing: 20 * screen.f
            TvText {
                id: stateLine
                objectName: "tvSeriesState"
                anchors.verticalCenter: parent.verticalCenter
                text: page.stateLine
                tvStyle: "body"
                color: page.canRetry ? AppPalette.danger : AppPalette.textMuted
                maximumLineCount: 1
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                onTextChanged: if (stateLine.text !== "") TvMessenger.announce(stateLine.text)
            }
            TvButton {
                objectName: "tvSeriesRetry"
                visible: page.canRetry
                icon: "refresh"
                text: L10n.pick("Try again", "Tekrar dene")
                autofocus: page.seasons.length === 0
                onActivated: page.retry()
            }
        }

        // The season chips and "Watched status", one group.
        ListView {
            id: chips
            objectName: "tvSeasonChips"
            TvFocus.group: true
            visible: !page.loading && page.stateLine === ""
            width: parent.width
            height: 56 * screen.f
            orientation: ListView.Horizontal
            spacing: 12 * screen.f
            // By count: the chips stay (and keep the focus) through rebuilds.
            model: page.seasons.length
            delegate: TvChip {
                required property int index
                readonly property int season: page.seasons[index] || 0
                objectName: "tvSeasonChip." + season
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                text: L10n.pick("Season ", "Sezon ") + season
                selected: season === page.season
                longPressable: page.hasStore
                onActivated: page.pickSeason(season)
                onLongPressed: page.seasonOptions(this, season)
            }
            footer: Item {
                width: watchedButton.visible ? watchedButton.width + 12 * screen.f : 0
                height: chips.height
                TvButton {
                    id: watchedButton
                    objectName: "tvSeriesWatched"
                    x: 12 * screen.f
                    anchors.verticalCenter: parent.verticalCenter
                    visible: page.hasStore
                    icon: "check"
                    text: L10n.pick("Watched status", "İzlenme durumu")
                    onActivated: page.seriesOptions(this)
                }
            }
        }

        Item {
            id: episodeGroup
            objectName: "episodes"
            TvFocus.group: true
            visible: chips.visible
            width: parent.width
            height: Math.max(0, body.height - y)

            ListView {
                id: episodeList
                objectName: "season-" + page.season
                anchors.fill: parent
                clip: true
                spacing: 8 * screen.f
                cacheBuffer: 900
                model: page.season >= 0 ? page.rows.length : 0
                delegate: TvFocusable {
                    id: row
                    required property int index
                    readonly property var episode: page.rows[index] || ({})
                    objectName: "tvEpisode." + (episode.id || "")
                    width: episodeList.width
                    radius: 8 * screen.f
                    focusScale: 1.01
                    selectable: true
                    longPressable: page.hasStore
                    semanticLabel: (episode.code || "") + " " + (episode.title || "")
                    onActivated: page.playEpisode(screen, episode.id)
                    onLongPressed: page.episodeOptions(this, episode.id)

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
                            Item {
                                id: markSlot
                                objectName: "tvEpDownload-" + (row.episode.id || "")
                                visible: row.episode.download !== undefined
                                anchors.verticalCenter: parent.verticalCenter
                                width: childrenRect.width
                                height: childrenRect.height
                                property Item mark: null
                                function refresh() {
                                    const download = row.episode.download;
                                    if (download === undefined) {
                                        if (mark)
                                            mark.destroy();
                                        mark = null;
                                    } else if (mark) {
                                        mark.row = download;
                                    } else {
                                        mark = screen.make("TvDownloadMark", markSlot, { row: download });
                                    }
                                }
                                Component.onCompleted: refresh()
                                Connections {
                                    target: row
                                    function onEpisodeChanged() { markSlot.refresh() }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
