pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Shell
import Zelvo.Titles
import Zelvo.Downloads

// The series page for a series (its key): the top bar, the information
// panel beside (from 700 px) or above the episodes panel, the action row
// or the selection bar, the season chips and the episodes of the listed
// season. Marks and the selection come from SeriesMarks; the page leaves
// when another account is opened.
FocusScope {
    id: page
    objectName: "seriesDetailScreen"

    property var series

    readonly property SeriesPage seriesState: SeriesPage {
        series: page.series
        onToast: text => page._toast(text)
    }
    readonly property SeriesMarks marks: SeriesMarks {
        page: page.seriesState
    }
    readonly property var card: page.seriesState.summary
    // Grows when the page comes back from the player.
    property int returns: 0
    readonly property int revision: bound.revision + page.returns
    readonly property var head: page.revision >= 0 && page.seriesState.info ? page.seriesState.head() : ({})
    readonly property var actions: page.revision >= 0 && page.seriesState.episodeIds
                                   ? page.seriesState.actionRow() : ({})
    readonly property bool wide: page.width >= 700
    readonly property bool hasStore: bound.hasStore
    readonly property bool collapsed: page.seriesState.collapsed
    readonly property string backdrop: page.head.backdrop ?? ""
    // The navigator asks before it pops: a back ends the selection first.
    readonly property bool canPop: !page.marks.selecting

    function popDeclined() {
        page.marks.back();
    }

    AccountBound {
        id: bound
        listenables: ["historyVersion", "listsVersion", "followsVersion"]
        onAccountChanged: bound.leaveRouteOf(page)
    }

    Component.onCompleted: page.seriesState.load()
    StackView.onActivated: page.returns++

    function _back() {
        if (page.marks.back())
            return;
        if (page.StackView.view && page.StackView.index > 0)
            page.StackView.view.pop();
    }

    function _toast(text: string) {
        if (text !== "" && Nav.isMounted(page))
            AppDialogs.toast(page, text, false);
    }

    function _sheet(menu, done) {
        if (!menu || menu.rows === undefined || menu.rows.length === 0)
            return;
        AppDialogs.showAppSheet(page, sheetComponent, { title: menu.title, rows: menu.rows }, value => {
            if (value !== undefined && Nav.isMounted(page))
                done(value);
        });
    }

    function _watchedMenu() {
        page._sheet(page.marks.watchedMenu(), code => page._toast(page.marks.runWatched(code)));
    }

    function _seasonMenu(season: int) {
        if (page.hasStore)
            page._sheet(page.marks.seasonMenu(season), watched => page._toast(page.marks.runSeason(season, watched)));
    }

    function _episodeMenu(id: string) {
        page._sheet(page.marks.episodeMenu(id), code => page._toast(page.marks.runEpisode(id, code)));
    }

    function _tapEpisode(id: string) {
        const offer = page.seriesState.resumeOffer(id);
        if (offer.startMs === undefined) {
            page._play(id, 0);
            return;
        }
        page._sheet({ title: "", rows: [
            { value: offer.startMs, label: offer.label, icon: "movie", key: "resumeRow", iconColor: AppPalette.accent },
            { value: 0, label: L10n.pick("Play from start", "Baştan oynat"), icon: "refresh", key: "fromStartRow" }
        ] }, start => page._play(id, start));
    }

    function _play(id: string, startMs: real) {
        const args = page.seriesState.playArgs(id, startMs);
        if (args.item !== undefined)
            Nav.push(page, "PlayerScreen", args);
    }

    function _downloadSeason() {
        OfflineFlows.ensureOfflineTerms(page, accepted => {
            if (accepted && page.visible)
                page._toast(page.seriesState.downloadSeason());
        });
    }

    function _deleteHistory() {
        AppDialogs.confirm(page, L10n.pick("Delete watch history?", "İzleme geçmişi silinsin mi?"),
                           L10n.pick("All episodes of this series will look as if they were never watched.",
                                     "Bu dizideki tüm bölümler hiç izlenmemiş gibi görünecek."),
                           L10n.pick("Delete", "Sil"), "", true, yes => {
            if (yes && Nav.isMounted(page))
                page.seriesState.forgetHistory();
        });
    }

    Component {
        id: sheetComponent
        TitleSheet {}
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.pageBackground
    }

    ArtworkHero {
        id: hero
        objectName: "seriesHero"
        anchors.fill: parent
        imageUrl: page.backdrop !== "" ? page.backdrop : (page.head.poster ?? page.card.picture ?? "")
        blur: page.backdrop === ""
    }

    Row {
        id: topBar
        objectName: "seriesTopBar"
        x: 4
        width: parent.width - 8
        height: 48
        spacing: 2

        IconToolButton {
            objectName: "seriesBack"
            iconName: "back"
            Accessible.name: L10n.pick("Back", "Geri")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            palette.buttonText: hero.colours.text
            onClicked: page._back()
        }
        Label {
            objectName: "seriesBarTitle"
            width: topBar.width - 48 * (page.hasStore ? 6 : 2) - 12
            anchors.verticalCenter: parent.verticalCenter
            text: page.collapsed ? (page.card.title ?? "") : ""
            elide: Text.ElideRight
            maximumLineCount: 1
            color: hero.colours.text
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        IconToolButton {
            objectName: "seriesCollapse"
            iconName: page.collapsed ? "expand_more" : "expand_less"
            Accessible.name: page.collapsed ? L10n.pick("Show series details", "Dizi detayını göster")
                                            : L10n.pick("Hide series details", "Dizi detayını gizle")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            palette.buttonText: hero.colours.text
            onClicked: page.seriesState.toggleCollapsed()
        }
        IconToolButton {
            objectName: "seriesBell"
            visible: page.hasStore
            checked: page.head.following === true
            iconName: page.head.following === true ? "notifications_active" : "notifications_none"
            Accessible.name: page.head.following === true ? L10n.pick("Unfollow", "Takibi bırak")
                                                          : L10n.pick("Follow (new episode alerts)", "Takip et (yeni bölüm bildirimi)")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            palette.buttonText: page.head.following === true ? AppPalette.accent : hero.colours.text
            onClicked: page.seriesState.toggleFollow()
        }
        IconToolButton {
            objectName: "seriesFavorite"
            visible: page.hasStore
            iconName: page.head.favorite === true ? "favorite" : "favorite_border"
            Accessible.name: page.head.favorite === true ? L10n.pick("Remove from Favorites", "Favorilerden çıkar")
                                                         : L10n.pick("Add to Favorites", "Favorilere ekle")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            palette.buttonText: page.head.favorite === true ? AppPalette.accent : hero.colours.text
            onClicked: page.seriesState.toggleFavorite()
        }
        IconToolButton {
            objectName: "seriesAddToList"
            visible: page.hasStore
            iconName: "add"
            Accessible.name: L10n.pick("Add to My List", "Listeme ekle")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            palette.buttonText: hero.colours.text
            onClicked: KitNav.pickFolderAndAdd(page, [Nav.keyOf(page.series)])
        }
        IconToolButton {
            objectName: "seriesWatchedMenu"
            visible: page.hasStore
            enabled: page.seriesState.seasons.length > 0
            iconName: "check"
            Accessible.name: L10n.pick("Watched status", "İzlenme durumu")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            palette.buttonText: hero.colours.text
            onClicked: page._watchedMenu()
        }
    }

    Item {
        id: below
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        SeriesInfoPanel {
            id: info
            objectName: "seriesInfoPanel"
            width: page.wide ? (page.collapsed ? 0 : 320) : below.width
            height: page.wide ? below.height : (page.collapsed ? 0 : Math.min(info.contentHeight, page.height * 0.45))
            clip: true
            head: page.head
            card: page.card
            item: page.series
            revision: page.revision
            colours: hero.colours
            Behavior on width { enabled: page.wide; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            Behavior on height { enabled: !page.wide; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        }

        Rectangle {
            id: episodesPanel
            objectName: "seriesEpisodesPanel"
            x: page.wide ? info.width : 0
            y: page.wide ? 8 : info.height + 8
            width: below.width - x
            height: below.height - y
            color: AppTheme.pageBackground

            BusyIndicator {
                objectName: "seriesLoading"
                anchors.centerIn: parent
                running: page.seriesState.loading
                visible: running
            }

            EmptyState {
                objectName: "seriesError"
                anchors.fill: parent
                visible: !page.seriesState.loading && (page.seriesState.error || page.seriesState.seasons.length === 0)
                icon: "tv"
                title: page.seriesState.error ? L10n.pick("Couldn't load episodes", "Bölümler alınamadı")
                                              : L10n.pick("No episodes in this series", "Bu dizide bölüm yok")
                action: page.seriesState.error && page.seriesState.canRetry ? retryAction : null
            }
            EmptyStateAction {
                id: retryAction
                label: L10n.pick("Try again", "Tekrar dene")
                icon: "refresh"
                onPressed: page.seriesState.retry()
            }

            SeriesEpisodesList {
                anchors.fill: parent
                visible: !page.seriesState.loading && !page.seriesState.error && page.seriesState.seasons.length > 0
                screen: page
            }
        }
    }
}
