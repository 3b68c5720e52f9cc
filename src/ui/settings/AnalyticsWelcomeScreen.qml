pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Settings

// The first page of a first run, in the shell's place: who we are, what
// the usage statistics are, and the two answers. Side by side from 720
// wide, one above the other below.
Page {
    id: screen
    objectName: "analyticsWelcome"

    // An answer is stored: the application takes over.
    signal done()

    readonly property bool wide: width >= 720
    readonly property real _bodyWidth: wide ? Math.min(960, width - 48) : Math.min(520, width - 48)
    readonly property real _halfWidth: (_bodyWidth - 24) / 2

    function answer(allowed: bool): void {
        AnalyticsConsent.save(allowed, "first_run");
        screen.done();
    }

    Flickable {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: answers.top
        anchors.bottomMargin: 16
        contentWidth: width
        contentHeight: Math.max(height, parts.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Grid {
            id: parts
            x: (body.width - width) / 2
            y: Math.max(24, (body.height - height) / 2)
            columns: screen.wide ? 2 : 1
            columnSpacing: 24
            rowSpacing: 24
            verticalItemAlignment: Grid.AlignVCenter

            Column {
                id: head
                objectName: "analyticsWelcomeHead"
                width: screen.wide ? screen._halfWidth : screen._bodyWidth
                spacing: 16

                AppLogo {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 72
                }
                Label {
                    width: head.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: L10n.pick("Welcome to Zelvo Player", "Zelvo Player uygulamasına hoş geldiniz")
                    font.pixelSize: 22
                    font.bold: true
                    color: AppPalette.text
                    Accessible.role: Accessible.Heading
                }
            }
            Rectangle {
                id: card
                objectName: "analyticsWelcomeCard"
                width: screen.wide ? screen._halfWidth : screen._bodyWidth
                height: block.implicitHeight + 40
                radius: 16
                color: AppPalette.surface
                border.width: 1
                border.color: AppPalette.border

                AnalyticsConsentBlock {
                    id: block
                    x: 20
                    y: 20
                    width: card.width - 40
                    withHeading: true
                }
            }
        }
    }

    AnalyticsConsentButtons {
        id: answers
        width: Math.min(520, screen.width - 32)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        onChoice: allowed => screen.answer(allowed)
    }
}
