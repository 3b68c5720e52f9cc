import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// A warning strip at the top of a list: the warning icon, title and text,
// and its actions beside them, or under them when the strip is narrower
// than 640. Its title is read out when it appears.
Item {
    id: banner

    property string icon: "warning"
    property string title
    property string text
    default property alias actions: actionFlow.data

    readonly property real _f: TvScale.factor
    readonly property bool _hasActions: actionFlow.children.length > 0
    readonly property bool _narrow: banner._hasActions && banner.width < 640 * banner._f

    implicitWidth: 640 * banner._f
    implicitHeight: box.height + 12 * banner._f

    Component.onCompleted: TvMessenger.announce(banner.text !== "" ? banner.title + " " + banner.text : banner.title)

    Rectangle {
        id: box
        objectName: "tvBannerBox"
        width: parent.width
        height: layout.height + 2 * 12 * banner._f
        radius: 12 * banner._f
        color: AppPalette.surface
        clip: true

        Rectangle {
            objectName: "tvBannerRule"
            width: 3
            height: parent.height
            color: AppPalette.warning
        }

        Item {
            id: layout
            TvSurface.color: AppPalette.surface
            x: 16 * banner._f
            y: 12 * banner._f
            width: parent.width - 2 * 16 * banner._f
            height: banner._narrow ? top.height + 8 * banner._f + actionFlow.height
                                   : Math.max(top.height, actionFlow.height)

            Row {
                id: top
                spacing: 14 * banner._f
                width: banner._narrow || !banner._hasActions ? parent.width
                       : parent.width - actionFlow.width - 12 * banner._f
                KitIcon {
                    objectName: "tvBannerIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    name: banner.icon
                    size: 28 * banner._f
                    color: AppPalette.warning
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: top.width - 28 * banner._f - top.spacing
                    spacing: 2 * banner._f
                    TvText {
                        width: parent.width
                        text: banner.title
                        tvStyle: "label"
                        weight: Font.Bold
                        wrapMode: Text.Wrap
                    }
                    TvText {
                        width: parent.width
                        visible: banner.text !== ""
                        text: banner.text
                        tvStyle: "secondary"
                        wrapMode: Text.Wrap
                    }
                }
            }
            Flow {
                id: actionFlow
                objectName: "tvBannerActions"
                visible: banner._hasActions
                x: banner._narrow ? 42 * banner._f : parent.width - width
                y: banner._narrow ? top.height + 8 * banner._f : (parent.height - height) / 2
                width: banner._narrow ? parent.width - 42 * banner._f : implicitRowWidth
                spacing: 12 * banner._f
                readonly property real implicitRowWidth: {
                    let w = 0;
                    for (let i = 0; i < children.length; ++i)
                        w += children[i].implicitWidth + (i > 0 ? spacing : 0);
                    return w;
                }
            }
        }
    }
}
