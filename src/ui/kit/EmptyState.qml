// Not bound: a Loader cannot create a bound component (Qt 6.4).
import QtQuick
import QtQuick.Controls
import Zelvo.Kit

// The centred message of an empty or failed list, in a scrollable column
// at most 480 px wide: the icon (or a leading view), a headline, the
// message and up to two buttons, the first filled, the second outlined.
Item {
    id: emptyState

    property string icon
    property string message
    property string title
    property EmptyStateAction action: null
    property EmptyStateAction secondaryAction: null
    // Shown in place of the icon when given.
    property Component leading: null

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: Math.min(480, scroller.width - 48)
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.height - implicitHeight) / 2)
            spacing: 12

            Loader {
                anchors.horizontalCenter: parent.horizontalCenter
                sourceComponent: emptyState.leading ?? glyph
            }
            Label {
                objectName: "emptyStateTitle"
                width: parent.width
                visible: emptyState.title !== ""
                text: emptyState.title
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: AppPalette.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                objectName: "emptyStateMessage"
                width: parent.width
                text: emptyState.message
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 15
                color: AppPalette.textMuted
            }
            Item {
                width: parent.width
                height: 4
                visible: buttons.visible
            }
            // The buttons side by side when they fit, else one above the other.
            Grid {
                id: buttons
                anchors.horizontalCenter: parent.horizontalCenter
                visible: emptyState.action !== null || emptyState.secondaryAction !== null
                columns: first.implicitWidth + second.implicitWidth + spacing <= column.width ? 2 : 1
                spacing: 12
                horizontalItemAlignment: Grid.AlignHCenter

                ActionButton {
                    id: first
                    objectName: "emptyStateAction"
                    visible: emptyState.action !== null
                    highlighted: true
                    text: emptyState.action ? emptyState.action.label : ""
                    iconName: emptyState.action ? emptyState.action.icon : ""
                    onClicked: emptyState.action.pressed()
                }
                ActionButton {
                    id: second
                    objectName: "emptyStateSecondaryAction"
                    visible: emptyState.secondaryAction !== null
                    text: emptyState.secondaryAction ? emptyState.secondaryAction.label : ""
                    iconName: emptyState.secondaryAction ? emptyState.secondaryAction.icon : ""
                    onClicked: emptyState.secondaryAction.pressed()
                }
            }
        }
    }

    Component {
        id: glyph
        KitIcon {
            name: emptyState.icon
            size: 56
            color: AppPalette.textFaint
        }
    }
}
