import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit
import Zelvo.Tv.Titles

// The head of a title page inside the safe insets (left, top and right;
// the bottom one too when wide, where it fills the page): the poster at
// the left and, beside it, the title, the summary line, the watched mark
// with an optional button, the plot, the info rows, the actions (its
// children, wrapping onto further lines) and the trailing view. Wide, the
// poster is large and the right column scrolls, keeping the focused
// control in the middle of the view whenever its content changes size.
// One focus group.
Item {
    id: header

    property string title
    property string poster
    property string meta
    property string plot
    // [{label, value}], each shown as "<label>: <value>".
    property var infoRows: []
    property bool wide: false
    // The watched mark: its label (empty: none) and whether it is whole.
    property string markLabel
    property bool markWatched: false
    // A button beside the mark, and the view under the actions.
    property Component extraButton: null
    property Component trailing: null
    default property alias actions: actionFlow.data

    readonly property real _f: TvScale.factor
    readonly property real _insetX: TvSafeArea.left * _f
    readonly property real _insetY: TvSafeArea.top * _f
    readonly property real _gap: 32 * _f
    readonly property real _columnWidth: width - 2 * _insetX - posterBox.width - _gap

    TvFocus.group: true
    implicitHeight: wide ? 0 : _insetY + Math.max(posterBox.height, column.implicitHeight)

    function _escaped(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
    }

    Rectangle {
        id: posterBox
        objectName: "tvDetailPoster"
        x: header._insetX
        y: header._insetY
        width: (header.wide ? 360 : 200) * header._f
        height: (header.wide ? 540 : 300) * header._f
        radius: 10 * header._f
        clip: true
        color: AppPalette.surface

        TvImage {
            anchors.fill: parent
            url: header.poster
            fit: Image.PreserveAspectCrop
        }
    }

    Flickable {
        id: scroller
        objectName: "tvDetailScroll"
        x: posterBox.x + posterBox.width + header._gap
        y: header._insetY
        width: header._columnWidth
        height: header.wide ? header.height - 2 * header._insetY : column.implicitHeight
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: header.wide
        boundsBehavior: Flickable.StopAtBounds
        clip: header.wide

        Column {
            id: column
            objectName: "tvDetailColumn"
            width: scroller.width
            spacing: 14 * header._f

            TvText {
                objectName: "tvDetailTitle"
                width: parent.width
                text: header.title
                tvStyle: "titleLg"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            TvText {
                objectName: "tvDetailMeta"
                width: parent.width
                visible: header.meta !== ""
                text: header.meta
                tvStyle: "label"
                color: AppPalette.textMuted
                maximumLineCount: 1
            }
            Row {
                objectName: "tvDetailMarkRow"
                visible: header.markLabel !== "" || header.extraButton !== null
                spacing: 20 * header._f

                Row {
                    objectName: "tvWatched"
                    visible: header.markLabel !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8 * header._f
                    Accessible.role: Accessible.StaticText
                    Accessible.name: header.markLabel

                    KitIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: header.markWatched ? "check_circle" : "timelapse"
                        size: 22 * header._f
                        color: header.markWatched ? AppPalette.success : AppPalette.textMuted
                    }
                    TvText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: header.markLabel
                        tvStyle: "label"
                        weight: Font.DemiBold
                        Accessible.ignored: true
                    }
                }
                Loader {
                    anchors.verticalCenter: parent.verticalCenter
                    active: header.extraButton !== null
                    visible: active
                    sourceComponent: header.extraButton
                }
            }
            TvText {
                objectName: "tvDetailPlot"
                width: parent.width
                visible: header.plot !== ""
                text: header.plot
                tvStyle: "muted"
                wrapMode: Text.Wrap
                maximumLineCount: header.wide ? 16 : 8
                elide: Text.ElideRight
            }
            Repeater {
                model: header.infoRows
                delegate: Text {
                    required property var modelData
                    objectName: "tvDetailInfo." + modelData.label
                    width: column.width
                    textFormat: Text.StyledText
                    text: "<b>" + header._escaped(modelData.label) + ":</b> " + header._escaped(modelData.value)
                    color: AppPalette.text
                    font.pixelSize: 16 * header._f
                    lineHeightMode: Text.ProportionalHeight
                    lineHeight: 1.35
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label + ": " + modelData.value
                }
            }
            Flow {
                id: actionFlow
                objectName: "tvDetailActions"
                width: parent.width
                spacing: 14 * header._f
            }
            Loader {
                active: header.trailing !== null
                visible: active
                width: parent.width
                sourceComponent: header.trailing
            }
            // Room below the last row for the focus ring and the scaled
            // control when scrolled to the end.
            Item {
                width: 1
                height: 8 * header._f
            }
        }
    }

    TvKeepFocusInView {
        target: header.wide ? scroller : null
    }
}
