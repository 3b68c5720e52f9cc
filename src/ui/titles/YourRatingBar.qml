pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Titles

// The user's own one-to-five star rating of a movie or series. Shows
// nothing without the account it was created with. Mouse, touch and the
// keyboard (arrows, digits 0 to 5, Delete, Backspace) set and clear it.
Column {
    id: bar
    objectName: "yourRatingBar"

    property var item
    property string imdbId
    property string originalTitle
    property real size: 26

    readonly property YourRating rating: YourRating {
        item: bar.item
        imdbId: bar.imdbId
        originalTitle: bar.originalTitle
    }
    readonly property real starInset: (44 - bar.size) / 2 + 2 + bar.size / 12

    visible: bar.rating.available
    spacing: 2

    Accessible.role: Accessible.Grouping
    Accessible.name: L10n.pick("Your rating", "Puanınız")
    Accessible.description: bar.rating.accessibleValue

    Label {
        objectName: "yourRatingLabel"
        leftPadding: bar.starInset
        text: L10n.pick("Your rating", "Puanınız")
        color: AppPalette.textMuted
        font.pixelSize: 13
    }

    Row {
        Rectangle {
            id: group
            objectName: "yourRatingStars"
            width: stars.width + 4
            height: stars.height + 4
            radius: 6
            color: "transparent"
            border.width: 2
            // The stars never take focus, so focus here came from the keyboard.
            border.color: group.activeFocus ? AppPalette.focusRing : "transparent"
            activeFocusOnTab: true

            Keys.onPressed: event => {
                event.accepted = bar.rating.key(event.key, Qt.application.layoutDirection === Qt.RightToLeft);
            }

            HoverHandler {
                onHoveredChanged: {
                    if (!hovered)
                        bar.rating.hover = 0;
                }
            }

            Row {
                id: stars
                x: 2
                y: 2
                Repeater {
                    model: 5
                    delegate: AbstractButton {
                        id: star
                        required property int index
                        readonly property int number: star.index + 1
                        objectName: "yourRatingStar" + star.number
                        width: 44
                        height: 48
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: true
                        Accessible.role: Accessible.Button
                        Accessible.name: bar.rating.tooltip(star.number)
                        Accessible.selected: bar.rating.current >= star.number
                        ToolTip.visible: star.hovered
                        ToolTip.delay: 600
                        ToolTip.text: bar.rating.tooltip(star.number)
                        onHoveredChanged: {
                            if (star.hovered)
                                bar.rating.hover = star.number;
                            else
                                bar.rating.leave(star.number);
                        }
                        onClicked: bar.rating.tap(star.number)
                        background: Rectangle {
                            anchors.centerIn: parent
                            width: 40
                            height: 40
                            radius: 20
                            color: AppPalette.text
                            opacity: star.pressed ? 0.12 : 0
                        }
                        contentItem: Text {
                            textFormat: Text.PlainText
                            objectName: "yourRatingGlyph" + star.number
                            readonly property bool filled: bar.rating.shown >= star.number
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            text: filled ? "\u2605" : "\u2606"
                            color: AppPalette.accent
                            opacity: filled && bar.rating.previewing ? 0.55 : 1
                            font.pixelSize: bar.size
                        }
                    }
                }
            }
        }
        ToolButton {
            objectName: "yourRatingClear"
            visible: bar.rating.current > 0
            width: 48
            height: 48
            padding: 0
            anchors.verticalCenter: parent.verticalCenter
            ToolTip.visible: hovered
            ToolTip.text: L10n.pick("Clear rating", "Puanı kaldırın")
            Accessible.name: L10n.pick("Clear rating", "Puanı kaldırın")
            contentItem: KitIcon {
                name: "close"
                size: 20
                color: AppPalette.textMuted
            }
            onClicked: bar.rating.set(0)
        }
    }

    Label {
        objectName: "yourRatingHint"
        visible: bar.rating.current === 0
        leftPadding: bar.starInset
        text: L10n.pick("Choose a star to rate", "Puan vermek için bir yıldız seçin")
        color: AppPalette.textMuted
        font.pixelSize: 13
    }
}
