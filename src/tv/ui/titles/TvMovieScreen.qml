import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit
import Zelvo.Tv.Titles

// The television's page of one movie: the wide title header with the
// movie's artwork, summary, watched mark, plot, director and cast, and its
// actions: Resume (when there is something to resume) or Play, Play from
// start, the download button and the favourites button. The first focus
// is on the first of them. Back closes the page.
TvRoute {
    id: screen
    objectName: "tvMovieScreen"

    // A movie of the catalogue (key or card map) and the items shown
    // around it where it was opened.
    property var movie
    property var items

    readonly property var _head: moviePage.head

    TvMoviePage {
        id: moviePage
        view: screen
        movie: screen.movie
        items: screen.items
    }

    Component {
        id: watchedButton

        TvButton {
            objectName: "watched"
            icon: screen._head.watchedIcon ?? ""
            text: screen._head.watchedLabel ?? ""
            onActivated: moviePage.toggleWatched()
        }
    }

    TvTitleHeader {
        anchors.fill: parent
        wide: true
        title: screen._head.title ?? ""
        poster: screen._head.poster ?? ""
        meta: screen._head.meta ?? ""
        plot: screen._head.plot ?? ""
        infoRows: screen._head.infoRows ?? []
        markLabel: moviePage.markLabel
        markWatched: moviePage.markWatched
        extraButton: moviePage.hasStore ? watchedButton : null

        // Resume, else Play: the first focus either way.
        TvButton {
            objectName: "primary"
            autofocus: true
            primary: screen._head.canResume ?? false
            icon: "play"
            text: (screen._head.canResume ? screen._head.resumeLabel : screen._head.playLabel) ?? ""
            onActivated: moviePage.play(screen._head.canResume ?? false)
        }
        TvButton {
            objectName: "start"
            visible: screen._head.canResume ?? false
            icon: "history"
            text: screen._head.playLabel ?? ""
            onActivated: moviePage.play(false)
        }
        TvNamedSlot {
            name: "TvDownloadButton"
            active: moviePage.downloads
            properties: ({ movie: screen.movie })
        }
        TvFavButton {
            page: moviePage
        }
    }
}
