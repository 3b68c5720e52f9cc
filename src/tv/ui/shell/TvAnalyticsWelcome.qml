import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit
import Zelvo.Tv.Shell

// The first page of a first run, in the home page's place: the logo, the
// welcome and the consent block on a card, centred within the safe area,
// scrolling when the screen is short. An answer is stored as given on the
// first run; then the home page takes over.
TvRoute {
    id: page
    objectName: "tvAnalyticsWelcome"

    signal done()

    readonly property real f: TvScale.factor

    function answer(allowed: bool): void {
        TvAnalyticsConsent.save(allowed, "first_run");
        page.done();
    }

    Flickable {
        id: scroll
        anchors.fill: parent
        anchors.leftMargin: TvSafeArea.left * page.f
        anchors.rightMargin: TvSafeArea.right * page.f
        anchors.topMargin: TvSafeArea.top * page.f
        anchors.bottomMargin: TvSafeArea.bottom * page.f
        contentWidth: width
        contentHeight: Math.max(height, body.height)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: body
            width: Math.min(scroll.width, 860 * page.f)
            x: (scroll.width - width) / 2
            y: Math.max(0, (scroll.height - height) / 2)
            spacing: 0

            AppLogo {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 72 * page.f
                wordmark: false
            }
            Item {
                width: 1
                height: 12 * page.f
            }
            TvText {
                objectName: "tvAnalyticsWelcomeTitle"
                tvStyle: "title"
                width: body.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: L10n.pick("Welcome to Zelvo Player", "Zelvo Player uygulamasına hoş geldiniz")
                Accessible.role: Accessible.Heading
            }
            Item {
                width: 1
                height: 24 * page.f
            }
            TvCard {
                objectName: "tvAnalyticsWelcomeCard"
                width: body.width

                TvAnalyticsConsentBlock {
                    width: parent.width
                    onAnswered: allowed => page.answer(allowed)
                }
            }
        }
    }
}
