pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Titles

// The series page for a series (its key): the head on the series' artwork,
// the season picker and the episodes of the shown season, a loading view
// and an error view with retry.
FocusScope {
    id: page
    objectName: "seriesDetailScreen"

    property var series

    readonly property SeriesPage seriesState: SeriesPage {
        series: page.series
    }
    readonly property var card: page.seriesState.summary

    AccountBound {
        id: bound
        listenables: ["historyVersion", "listsVersion", "followsVersion"]
        onAccountChanged: bound.leaveRouteOf(page)
    }

    Component.onCompleted: page.seriesState.load()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    ArtworkHero {
        id: hero
        objectName: "seriesHero"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 160
        imageUrl: page.card.picture ?? ""
        blur: true

        Column {
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 48
            spacing: 8
            Label {
                objectName: "seriesTitle"
                width: parent.width
                text: page.card.title ?? ""
                elide: Text.ElideRight
                color: hero.colours.text
                font.pixelSize: 26
                font.weight: Font.DemiBold
            }
            Row {
                spacing: 8
                visible: (page.card.rating ?? 0) > 0
                StarRating {
                    rating: page.card.rating ?? 0
                    size: 16
                    color: hero.colours.star
                }
                Label {
                    text: TitleLook.ratingText(page.card.rating ?? 0)
                    color: hero.colours.textMuted
                }
            }
        }
    }

    Row {
        id: seasonRow
        objectName: "seasonPicker"
        anchors.top: hero.bottom
        anchors.left: parent.left
        anchors.margins: 12
        spacing: 8
        visible: !page.seriesState.loading && !page.seriesState.error
        Repeater {
            model: page.seriesState.seasons
            delegate: Button {
                required property int modelData
                objectName: "season" + modelData
                text: L10n.pick("Season ", "Sezon ") + modelData
                checkable: true
                checked: page.seriesState.season === modelData
                onClicked: page.seriesState.pickSeason(modelData)
            }
        }
    }

    ListView {
        id: list
        objectName: "episodeList"
        anchors.top: seasonRow.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !page.seriesState.loading && !page.seriesState.error
        clip: true
        model: page.seriesState.episodeIds
        delegate: EpisodeTile {
            required property string modelData
            width: list.width
            height: 104
            // Rebuilt on every change of the account's history.
            tile: bound.revision >= 0 ? page.seriesState.tile(modelData) : ({})
        }

        Connections {
            target: page.seriesState
            function onScrollReset(offset) {
                Qt.callLater(() => {
                    // Rows have a fixed height, so the laid-out list knows its full length.
                    list.forceLayout();
                    list.contentY = Math.min(offset, Math.max(0, list.contentHeight - list.height));
                });
            }
        }
    }

    BusyIndicator {
        objectName: "seriesLoading"
        anchors.centerIn: parent
        running: page.seriesState.loading
        visible: running
    }

    EmptyState {
        objectName: "seriesError"
        anchors.fill: parent
        anchors.topMargin: hero.height
        visible: page.seriesState.error && !page.seriesState.loading
        icon: "cloud_off"
        title: L10n.pick("Couldn't load episodes", "Bölümler yüklenemedi")
        action: EmptyStateAction {
            label: L10n.pick("Retry", "Tekrar dene")
            icon: "refresh"
            onPressed: page.seriesState.retry()
        }
    }
}
