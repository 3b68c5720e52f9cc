import QtQuick
import Zelvo.Kit

// One backdrop kind filling the item: the kind given, or the settings'
// kind when none is given. It follows the settings live: a new kind,
// picture or framing shows at once. The "image" kind without a picture
// that can be found paints the plain background colour.
Item {
    id: root

    // "plain", "grain", "glow" or "image"; empty follows the settings.
    property string kind: ""

    readonly property string chosenKind: root.kind !== "" ? root.kind : Backdrop.kind
    // What is painted: the chosen kind, or "plain" where it falls back.
    readonly property string shownKind: {
        switch (root.chosenKind) {
        case "grain":
        case "glow":
            return root.chosenKind;
        case "image":
            return Backdrop.imageFile !== "" ? "image" : "plain";
        default:
            return "plain";
        }
    }
    readonly property Item painted: paint.item as Item

    Loader {
        id: paint
        anchors.fill: parent
        sourceComponent: root.shownKind === "grain" ? grain
                         : root.shownKind === "glow" ? glow
                         : root.shownKind === "image" ? picture
                         : plain
    }

    Component {
        id: plain
        Rectangle {
            objectName: "backdropPlain"
            color: AppPalette.bg
        }
    }
    Component {
        id: grain
        BackdropTexture {
            objectName: "backdropGrain"
        }
    }
    Component {
        id: glow
        BackdropGlow {
            objectName: "backdropGlow"
            background: AppPalette.bg
            accent: AppPalette.accent
        }
    }
    Component {
        id: picture
        BackdropImageLayer {
            objectName: "backdropImage"
            path: Backdrop.imageFile
            frameX: Backdrop.frameX
            frameY: Backdrop.frameY
            frameZoom: Backdrop.frameZoom
            frameDim: Backdrop.frameDim
        }
    }
}
