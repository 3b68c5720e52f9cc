pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// A notice that does not block the page: a card with the tone's colour on
// its left edge, an icon in that colour, an optional bold title over the
// message, and buttons at the end. From 560 px wide everything stands in
// one row; narrower, the buttons go on a line of their own, at the end.
Rectangle {
    id: banner

    property string icon
    property string title
    property string message
    // "warn" or "bad".
    property string tone: "warn"
    property list<Item> actions

    readonly property bool wide: width >= 560
    readonly property color toneColour: tone === "bad" ? AppPalette.danger : AppPalette.warning
    readonly property real _actionsWidth: {
        let sum = 0;
        for (let i = 0; i < actions.length; ++i)
            sum += actions[i].implicitWidth + (i > 0 ? actionRow.spacing : 0);
        return sum;
    }

    readonly property real _textsHeight: Math.max(texts.implicitHeight, glyph.height)
    implicitHeight: wide ? Math.max(_textsHeight, actionRow.height) + 24
                         : _textsHeight + 24 + (actions.length > 0 ? actionRow.height + 8 : 0)
    radius: 8
    color: AppPalette.surface
    border.width: 1
    border.color: AppPalette.border

    Accessible.role: Accessible.AlertMessage
    Accessible.name: (title !== "" ? title + ". " : "") + message

    Rectangle {
        objectName: "statusBannerEdge"
        width: 4
        height: parent.height
        radius: 2
        color: banner.toneColour
    }

    KitIcon {
        id: glyph
        x: 16
        y: banner.wide ? (banner.height - height) / 2 : 12
        name: banner.icon
        size: 22
        color: banner.toneColour
    }

    Column {
        id: texts
        x: glyph.x + glyph.width + 12
        y: banner.wide ? (banner.height - implicitHeight) / 2 : 12
        width: (banner.wide ? actionRow.x - 12 : banner.width - 16) - x
        spacing: 2

        Label {
            objectName: "statusBannerTitle"
            width: parent.width
            visible: banner.title !== ""
            text: banner.title
            wrapMode: Text.Wrap
            font.pixelSize: 14
            font.weight: Font.Bold
            color: AppPalette.text
            Accessible.ignored: true
        }
        Label {
            objectName: "statusBannerMessage"
            width: parent.width
            text: banner.message
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: banner.title !== "" ? AppPalette.textMuted : AppPalette.text
            Accessible.ignored: true
        }
    }

    // At the end: in the text row when wide, else on a line of its own
    // that wraps when the buttons do not fit.
    Flow {
        id: actionRow
        objectName: "statusBannerActions"
        width: Math.min(banner._actionsWidth, banner.width - 32)
        x: banner.width - width - (banner.wide ? 8 : 16)
        y: banner.wide ? (banner.height - height) / 2 : 12 + banner._textsHeight + 8
        spacing: 8
        data: banner.actions
    }
}
