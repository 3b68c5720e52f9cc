import QtQuick
import Zelvo.Kit

// A partly watched series on its poster: "<w>/<t>" on the scrim, in bold
// figures of fontSize (11 unless the caller gives one); the platform's text
// scale counts at most 1.3 here. Decorative.
Rectangle {
    objectName: "watchedCount"

    property int watchedCount: 0
    property int totalCount: 0
    property real fontSize: 11
    readonly property real _f: fontSize * Math.min(ItemCards.textScale, 1.3)

    implicitWidth: count.implicitWidth + 0.9 * _f
    implicitHeight: count.implicitHeight + 0.24 * _f
    radius: 4
    color: AppPalette.scrim
    Accessible.ignored: true

    Text {
        id: count
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: parent.watchedCount + "/" + parent.totalCount
        font.pixelSize: parent._f
        font.weight: Font.Bold
        lineHeight: 1.2
        color: AppPalette.onScrim
        Accessible.ignored: true
    }
}
