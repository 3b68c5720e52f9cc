pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Titles

// The movie page for a movie (its key) and the catalogue items around it:
// the head on the movie's artwork with the provider's information and the
// IMDb rating, a loading state until the information is in.
FocusScope {
    id: page
    objectName: "movieDetailScreen"

    property var movie
    property var list: []

    readonly property MoviePage movieState: MoviePage {
        movie: page.movie
    }
    readonly property var card: page.movieState.summary
    readonly property var info: page.movieState.info
    // A backdrop picture is drawn sharp; with only the poster it is blurred.
    readonly property string backdrop: {
        const paths = page.info.backdrop_path;
        return Array.isArray(paths) && paths.length > 0 && String(paths[0]).startsWith("http") ? String(paths[0]) : "";
    }

    AccountBound {
        id: bound
        listenables: ["historyVersion", "listsVersion", "langVersion"]
        onAccountChanged: bound.leaveRouteOf(page)
    }

    Component.onCompleted: page.movieState.load()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    ArtworkHero {
        id: hero
        objectName: "movieHero"
        anchors.fill: parent
        imageUrl: page.backdrop !== "" ? page.backdrop : (page.card.picture ?? "")
        blur: page.backdrop === ""

        Column {
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 10

            Label {
                objectName: "movieTitle"
                width: parent.width
                text: page.card.title ?? ""
                wrapMode: Text.Wrap
                color: hero.colours.text
                font.pixelSize: 28
                font.weight: Font.DemiBold
            }
            MetaWrap {
                objectName: "movieMeta"
                width: parent.width
                color: hero.colours.textMuted
                fontSize: 13
                items: [
                    (page.card.year ?? 0) > 0 ? String(page.card.year) : "",
                    String(page.info.genre ?? ""),
                    (page.info.duration_secs ?? 0) > 0 ? TitleLook.formatDuration(page.info.duration_secs) : ""
                ]
            }
            Row {
                spacing: 8
                visible: (page.card.rating ?? 0) > 0
                StarRating {
                    objectName: "movieStars"
                    rating: page.card.rating ?? 0
                    size: 18
                    color: hero.colours.star
                }
                Label {
                    text: TitleLook.ratingText(page.card.rating ?? 0)
                    color: hero.colours.textMuted
                }
            }
            Label {
                objectName: "movieImdb"
                visible: page.movieState.imdbRating !== ""
                text: "IMDb " + page.movieState.imdbRating
                      + (page.movieState.imdbVotes !== "" ? " (" + page.movieState.imdbVotes + ")" : "")
                color: hero.colours.text
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "moviePlot"
                width: parent.width
                visible: text !== ""
                text: String(page.info.plot ?? page.info.description ?? "")
                wrapMode: Text.Wrap
                color: hero.colours.textMuted
                font.pixelSize: 14
            }
            BusyIndicator {
                objectName: "movieLoading"
                running: page.movieState.loading
                visible: running
            }
        }
    }
}
