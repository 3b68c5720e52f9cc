// Not bound: a Loader cannot create a bound component (Qt 6.4).
import QtQuick
import Zelvo.Kit

// The card of a catalogue item by key: a channel card for a live channel,
// a poster card for a movie or series, with the item's favourite state,
// the titles setting and its watched mark as they are when the card is
// made. Bind `revision` to the owner's data revision (AccountBound) so the
// card follows the user data.
Item {
    id: itemCard

    property string itemKey
    property real decodeWidth: 0
    // 0 .. 1; negative for none.
    property real progress: -1
    property bool selected: false
    property string subtitle
    property int revision: 0
    // NetImage.holdPicture of the card's picture.
    property bool holdPicture: true

    signal tapped()
    signal longPressed()

    readonly property var card: revision >= 0 ? ItemCards.card(itemKey) : ({})
    readonly property Item shown: loader.item

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: itemCard.card.kind === "channel" ? channel
                         : itemCard.card.kind === "poster" ? poster : null
    }

    Component {
        id: channel
        ChannelCard {
            channel: itemCard.card
            imageWidth: itemCard.decodeWidth
            holdPicture: itemCard.holdPicture
            favorite: itemCard.card.favorite === true
            selected: itemCard.selected
            onTapped: itemCard.tapped()
            onLongPressed: itemCard.longPressed()
        }
    }

    Component {
        id: poster
        PosterCard {
            item: itemCard.card
            imageWidth: itemCard.decodeWidth
            holdPicture: itemCard.holdPicture
            showTitles: itemCard.card.showTitles === true
            progress: itemCard.progress
            favorite: itemCard.card.favorite === true
            subtitle: itemCard.subtitle
            mark: itemCard.card.mark
            revision: itemCard.revision
            selected: itemCard.selected
            onTapped: itemCard.tapped()
            onLongPressed: itemCard.longPressed()
        }
    }
}
