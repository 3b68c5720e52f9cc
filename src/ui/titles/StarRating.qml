pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit
import Zelvo.Titles

// Five stars for a rating on the provider's 0..10 scale, one accessible
// node ("3.5 out of 5 stars").
Row {
    id: stars

    property real rating: 0
    property real size: 16
    property color color: AppPalette.star

    readonly property var kinds: TitleLook.stars(stars.rating)

    Accessible.role: Accessible.StaticText
    Accessible.name: TitleLook.starsLabel(stars.rating)

    Repeater {
        model: stars.kinds
        delegate: Item {
            id: star
            required property string modelData
            required property int index
            objectName: "star" + star.index + "_" + star.modelData
            width: stars.size
            height: stars.size
            Accessible.ignored: true

            // The outline of every star, then the filled part over it.
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: "\u2606"
                color: stars.color
                font.pixelSize: stars.size
            }
            Item {
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: star.modelData === "full" ? parent.width : star.modelData === "half" ? parent.width / 2 : 0
                clip: true
                Text {
                    textFormat: Text.PlainText
                    width: star.width
                    height: star.height
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: "\u2605"
                    color: stars.color
                    font.pixelSize: stars.size
                }
            }
        }
    }
}
