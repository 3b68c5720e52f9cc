pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit
import Zelvo.Titles

// A page head over the title's artwork: the picture (blurred when the page
// has only the poster, sharp for a backdrop), a dark veil, and the head on
// top in light-on-dark colours (`colours`). Without an address the head
// stands alone in the app's own colours.
Item {
    id: hero

    property string imageUrl
    property bool blur: false
    // The head drawn on top.
    default property alias content: holder.data

    readonly property bool hasArt: hero.imageUrl !== ""
    // The colours for the head by palette role: the artwork theme over a
    // picture, the ambient palette otherwise.
    readonly property var colours: hero.hasArt ? TitleLook.artworkColours(AppTheme.compact) : hero._ambient
    readonly property var _ambient: ({
        "text": AppPalette.text, "textMuted": AppPalette.textMuted, "textFaint": AppPalette.textFaint,
        "star": AppPalette.star, "accent": AppPalette.accent, "surface": AppPalette.surface,
        "scrim": AppPalette.scrim
    })

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        objectName: "artworkLayer"
        anchors.fill: parent
        visible: hero.hasArt
        clip: true
        Accessible.ignored: true

        // Sharp: the large rendition at full size.
        NetImage {
            objectName: "artworkImage"
            anchors.fill: parent
            visible: !hero.blur
            url: hero.hasArt && !hero.blur ? hero.imageUrl : ""
            fit: Image.PreserveAspectCrop
            large: true
        }
        // Blurred: the small rendition decoded 160 px wide, sigma 18 as drawn.
        ArtworkBlur {
            objectName: "artworkBlur"
            anchors.fill: parent
            visible: hero.blur
            source: hero.hasArt && hero.blur ? NetImages.sourceFor(hero.imageUrl, false) : ""
            decodeWidth: Math.round(160 * Screen.devicePixelRatio)
            sigma: 18
        }
    }

    Rectangle {
        objectName: "artworkVeil"
        anchors.fill: parent
        visible: hero.hasArt
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(AppPalette.scrim.r, AppPalette.scrim.g, AppPalette.scrim.b, 0.8) }
            GradientStop { position: 1; color: Qt.rgba(AppPalette.scrim.r, AppPalette.scrim.g, AppPalette.scrim.b, 0.94) }
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
