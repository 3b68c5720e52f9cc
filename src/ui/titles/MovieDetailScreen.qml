pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell
import Zelvo.Titles
import Zelvo.Downloads

// The movie page for a movie (its key) and the catalogue items around it:
// the head on the movie's artwork with the poster, the details, the
// ratings, the own star bar and the actions, then the overview, director
// and cast. The head follows the user data; the page leaves when another
// account is opened.
FocusScope {
    id: page
    objectName: "movieDetailScreen"

    property var movie
    property var list: []

    readonly property MoviePage movieState: MoviePage {
        movie: page.movie
        list: page.list
    }
    // Grows when the page comes back from the player.
    property int returns: 0
    readonly property var head: (bound.revision + page.returns >= 0 && page.movieState.info) ? page.movieState.head() : ({})
    readonly property string movieKey: Nav.keyOf(page.movie)
    readonly property bool hasArt: (page.head.backdrop ?? "") !== ""

    AccountBound {
        id: bound
        listenables: ["historyVersion", "listsVersion", "langVersion"]
        onAccountChanged: bound.leaveRouteOf(page)
    }

    Component.onCompleted: page.movieState.load()

    StackView.onActivated: page.returns++

    function _close() {
        if (page.StackView.view && page.StackView.index > 0)
            page.StackView.view.pop();
    }

    function _play(resume: bool) {
        Nav.push(page, "PlayerScreen", page.movieState.playArgs(resume));
    }

    function _toast(text: string) {
        if (text !== "" && Nav.isMounted(page))
            AppDialogs.toast(page, text, false);
    }

    function _deleteHistory() {
        AppDialogs.confirm(page, L10n.pick("Delete watch history?", "İzleme geçmişi silinsin mi?"),
                           L10n.pick("This movie will look as if it was never watched.",
                                     "Bu film hiç izlenmemiş gibi görünecek."),
                           L10n.pick("Delete", "Sil"), "", true, yes => {
            if (yes && Nav.isMounted(page))
                page.movieState.forgetHistory();
        });
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    Flickable {
        id: scroller
        objectName: "movieScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.DragOverBounds
        clip: true

        Column {
            id: body
            width: scroller.width

            ArtworkHero {
                id: hero
                objectName: "movieHero"
                width: parent.width
                height: heroColumn.implicitHeight
                imageUrl: page.hasArt ? page.head.backdrop : (page.movieState.summary.picture ?? "")
                blur: !page.hasArt

                Column {
                    id: heroColumn
                    width: parent.width

                    Row {
                        spacing: 4
                        leftPadding: 8
                        topPadding: 8
                        IconToolButton {
                            objectName: "movieBack"
                            iconName: "back"
                            Accessible.name: L10n.pick("Back", "Geri")
                            ToolTip.visible: hovered
                            ToolTip.text: L10n.pick("Back", "Geri")
                            onClicked: page._close()
                        }
                        IconToolButton {
                            objectName: "movieFavorite"
                            visible: page.head.hasStore === true
                            readonly property bool favorite: page.head.favorite === true
                            iconName: favorite ? "favorite" : "favorite_border"
                            palette.buttonText: favorite ? AppPalette.accent : hero.colours.text
                            Accessible.name: favorite ? L10n.pick("Remove from Favorites", "Favorilerden çıkar")
                                                      : L10n.pick("Add to Favorites", "Favorilere ekle")
                            ToolTip.visible: hovered
                            ToolTip.text: Accessible.name
                            onClicked: page.movieState.toggleFavorite()
                        }
                        IconToolButton {
                            objectName: "movieAddToList"
                            visible: page.head.hasStore === true
                            iconName: "add"
                            palette.buttonText: hero.colours.text
                            Accessible.name: L10n.pick("Add to My List", "Listeme ekle")
                            ToolTip.visible: hovered
                            ToolTip.text: Accessible.name
                            onClicked: KitNav.pickFolderAndAdd(page, [page.movieKey])
                        }
                    }

                    Item {
                        id: block
                        objectName: "movieBlock"
                        // Wide when more than 560 px are available beside the margins.
                        readonly property bool wide: width > 560
                        readonly property real posterWidth: block.wide ? 180 : 130
                        x: 20
                        width: parent.width - 40
                        height: block.wide ? Math.max(poster.height, details.implicitHeight) + 24
                                           : poster.height + 16 + details.implicitHeight + 24

                        Rectangle {
                            id: poster
                            objectName: "moviePoster"
                            width: block.posterWidth
                            height: block.posterWidth * 1.5
                            radius: 14
                            clip: true
                            color: AppPalette.surfaceHigh
                            NetImage {
                                anchors.fill: parent
                                url: page.head.poster ?? ""
                                decodeWidth: 200
                                fit: Image.PreserveAspectCrop
                            }
                        }

                        Column {
                            id: details
                            objectName: "movieDetails"
                            x: block.wide ? poster.width + 20 : 0
                            y: block.wide ? 0 : poster.height + 16
                            width: block.wide ? block.width - poster.width - 20 : block.width
                            spacing: 6

                            Label {
                                objectName: "movieTitle"
                                width: parent.width
                                text: page.head.title ?? ""
                                wrapMode: Text.Wrap
                                color: hero.colours.text
                                font.pixelSize: 24
                                font.bold: true
                                Accessible.role: Accessible.Heading
                            }
                            MetaWrap {
                                objectName: "movieMeta"
                                width: parent.width
                                color: hero.colours.textMuted
                                fontSize: 13
                                items: page.head.meta ?? []
                            }
                            WatchedChip {
                                visible: page.head.watched === true
                                mark: bound.revision >= 0 ? WatchMarks.markOf(page.movieKey) : ({})
                            }
                            Flow {
                                width: parent.width
                                spacing: 14

                                Row {
                                    objectName: "movieImdb"
                                    visible: page.movieState.imdbRating !== ""
                                    spacing: 6
                                    Rectangle {
                                        width: imdbLabel.implicitWidth + 8
                                        height: imdbLabel.implicitHeight + 2
                                        radius: 4
                                        color: "#F5C518"
                                        anchors.verticalCenter: parent.verticalCenter
                                        Label {
                                            id: imdbLabel
                                            anchors.centerIn: parent
                                            text: "IMDb"
                                            color: "black"
                                            font.pixelSize: 12
                                            font.weight: Font.ExtraBold
                                        }
                                    }
                                    Label {
                                        objectName: "movieImdbRating"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: page.movieState.imdbRating
                                        color: hero.colours.text
                                        font.bold: true
                                    }
                                    Label {
                                        objectName: "movieImdbVotes"
                                        visible: page.movieState.imdbVotes !== ""
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: " " + L10n.pick("(%1 votes)", "(%1 oy)").arg(page.movieState.imdbVotes)
                                        color: hero.colours.textMuted
                                        font.pixelSize: 12
                                    }
                                }
                                Row {
                                    visible: (page.head.rating ?? 0) > 0
                                    spacing: 6
                                    ToolTip.visible: providerHover.hovered
                                    ToolTip.text: L10n.pick("Rating from your IPTV provider (out of 10)",
                                                            "IPTV sağlayıcınızın puanı (10 üzerinden)")
                                    HoverHandler { id: providerHover }
                                    StarRating {
                                        objectName: "movieStars"
                                        rating: page.head.rating ?? 0
                                        size: 18
                                        color: hero.colours.star
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Label {
                                        objectName: "movieRatingText"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: TitleLook.ratingText(page.head.rating ?? 0)
                                        color: hero.colours.textMuted
                                    }
                                }
                                Row {
                                    id: langEntry
                                    visible: badge.visible
                                    height: Math.max(44, implicitHeight)
                                    spacing: 6
                                    LangBadge {
                                        id: badge
                                        itemKey: page.movieKey
                                        size: 18
                                        revision: bound.revision
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Label {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: badge.match === "match" ? L10n.pick("Language matches", "Dil uygun")
                                            : badge.match === "unknown" ? L10n.pick("Language unknown", "Dil bilinmiyor")
                                            : L10n.pick("Language doesn't match", "Dil uygun değil")
                                        color: hero.colours.textMuted
                                        TapHandler { onTapped: badge.showLangExplanation() }
                                    }
                                }
                            }
                            Item { width: 1; height: 6 }
                            YourRatingBar {
                                item: page.movie
                                imdbId: page.movieState.imdbId
                                originalTitle: page.head.originalTitle ?? ""
                                size: 26
                            }
                            Item { width: 1; height: 6 }
                            Flow {
                                width: parent.width
                                spacing: 10

                                Button {
                                    objectName: "movieResume"
                                    visible: page.head.resumable === true
                                    highlighted: true
                                    text: "\u25B6 " + (page.head.resumeLabel ?? "")
                                    onClicked: page._play(true)
                                }
                                Button {
                                    objectName: "movieFromStart"
                                    visible: page.head.resumable === true
                                    flat: true
                                    text: "\u21BB " + L10n.pick("Play from start", "Baştan oynat")
                                    onClicked: page._play(false)
                                }
                                Button {
                                    objectName: "moviePlay"
                                    visible: page.head.resumable !== true
                                    highlighted: true
                                    text: "\u25B6 " + L10n.pick("Play", "Oynat")
                                    onClicked: page._play(false)
                                }
                                OfflineButton {
                                    item: page.movieKey
                                }
                                Button {
                                    objectName: "markWatched"
                                    visible: page.head.hasStore === true
                                    flat: true
                                    text: page.head.watched === true ? L10n.pick("Mark as unwatched", "İzlenmedi olarak işaretle")
                                                                     : L10n.pick("Mark as watched", "İzlendi olarak işaretle")
                                    onClicked: page._toast(page.movieState.toggleWatched())
                                }
                                Button {
                                    objectName: "movieDeleteHistory"
                                    visible: page.head.hasStore === true && page.head.hasProgress === true
                                    flat: true
                                    text: L10n.pick("Delete watch history", "İzleme geçmişini sil")
                                    palette.buttonText: AppPalette.warning
                                    onClicked: page._deleteHistory()
                                }
                            }
                            Rectangle {
                                objectName: "movieProgress"
                                visible: page.head.resumable === true
                                width: 260
                                height: 3
                                color: Qt.rgba(1, 1, 1, 0.24)
                                Rectangle {
                                    width: parent.width * (page.head.fraction ?? 0)
                                    height: parent.height
                                    color: AppPalette.accent
                                }
                            }
                        }
                    }
                }
            }

            BusyIndicator {
                objectName: "movieLoading"
                anchors.horizontalCenter: parent.horizontalCenter
                running: page.movieState.loading
                visible: running
                padding: 16
            }
            Item { width: 1; height: 16 }

            TitleSection {
                visible: (page.head.plot ?? "") !== ""
                title: L10n.pick("Overview", "Özet")
                Label {
                    objectName: "moviePlot"
                    width: parent.width
                    text: page.head.plot ?? ""
                    wrapMode: Text.Wrap
                    lineHeight: 1.5
                    color: AppPalette.text
                }
            }
            TitleSection {
                visible: (page.head.director ?? "") !== ""
                title: L10n.pick("Director", "Yönetmen")
                Label {
                    objectName: "movieDirector"
                    width: parent.width
                    text: page.head.director ?? ""
                    wrapMode: Text.Wrap
                    color: AppPalette.text
                }
            }
            TitleSection {
                visible: (page.head.cast ?? []).length > 0
                title: L10n.pick("Cast", "Oyuncular")
                Flow {
                    objectName: "movieCast"
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: page.head.cast ?? []
                        delegate: Rectangle {
                            required property string modelData
                            objectName: "castChip"
                            width: chipText.implicitWidth + 20
                            height: chipText.implicitHeight + 12
                            radius: height / 2
                            color: AppPalette.surface
                            border.color: AppPalette.border
                            Label {
                                id: chipText
                                anchors.centerIn: parent
                                text: "\u263A " + parent.modelData
                                color: AppPalette.text
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 40 }
        }
    }
}
