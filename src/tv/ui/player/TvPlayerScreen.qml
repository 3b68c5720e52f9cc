import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit
import Zelvo.Tv.Shell
import Zelvo.Tv.Player

// The television's full-screen player page: the picture on black and,
// when playback failed, the failure card over it.
TvRoute {
    id: screen
    objectName: "tvPlayerScreen"

    // What to play (a TvPlayerRequest from a title page).
    property var request

    readonly property alias page: playerPage

    TvPlayerPage {
        id: playerPage
        view: screen
        request: screen.request
        playerFocus: playerFocus
        onFocusCard: card.focusFirst()
        onExitRequested: TvNav.pop(screen)
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Item {
        id: picture
        objectName: "tvPlayerPicture"
        anchors.fill: parent
        Component.onCompleted: playerPage.showPicture(picture)
    }

    // Where the focus rests while nothing else holds it.
    Item {
        id: playerFocus
        objectName: "tvPlayerFocus"
        focus: true
    }

    TvFailureCard {
        id: card
        objectName: "tvFailureCard"
        anchors.fill: parent
        visible: playerPage.failed
        title: playerPage.cardTitle
        line: playerPage.cardLine
        buttons: playerPage.cardButtons
        onChosen: which => playerPage.cardAction(which)
    }
}
