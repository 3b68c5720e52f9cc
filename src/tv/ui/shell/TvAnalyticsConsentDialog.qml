import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// The consent asked on a later start: the consent block, scrolling when
// the screen is short. Only an answer or Back closes it, not a tap beside
// it; an answer closes it with that answer.
TvDialog {
    id: dialog
    objectName: "tvAnalyticsConsentDialog"

    readonly property real f: TvScale.factor

    maxWidth: 680
    dismissOnTap: false

    Flickable {
        id: scroll
        width: parent ? parent.width : 0
        implicitHeight: Math.min(block.implicitHeight, dialog.parent ? dialog.parent.height * 0.8 : block.implicitHeight)
        height: implicitHeight
        contentWidth: width
        contentHeight: block.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        TvAnalyticsConsentBlock {
            id: block
            width: scroll.width
            onAnswered: allowed => dialog.finish(allowed)
        }
    }
}
