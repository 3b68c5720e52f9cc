pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Settings
import Zelvo.Shell

// Every user setting of the desktop interface on one scrolling page, its
// sections in a fixed order. The page holds no setting: each row reads its
// service while shown and writes through it, and the page follows the
// services' changes.
Page {
    id: screen
    objectName: "settingsScreen"

    // The page that holds this screen on a navigator (SettingsPage).
    property Item page: screen
    readonly property bool pushed: page.StackView.index > 0

    SettingsScreenState {
        id: settings
    }
    PrivacySettings {
        id: privacy
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: backButton.visible || homeButton.visible ? 4 : 16
            anchors.rightMargin: 12
            spacing: 4

            ToolButton {
                id: backButton
                objectName: "pageBack"
                visible: screen.pushed
                Accessible.name: L10n.pick("Back", "Geri")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: screen.page.StackView.view.pop()
                contentItem: KitIcon {
                    name: "chevron_left"
                }
            }
            // The shell still shows this section in a window made narrow.
            ToolButton {
                id: homeButton
                objectName: "settingsBackToHome"
                visible: !screen.pushed && screen.Window.width < 600
                Accessible.name: L10n.pick("Back to Home", "Ana sayfaya dön")
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: ShellNav.tab = 0
                contentItem: KitIcon {
                    name: "chevron_left"
                }
            }
            Label {
                Layout.fillWidth: true
                text: L10n.text("tabSettings")
                elide: Text.ElideRight
                color: AppPalette.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "settingsList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: sections.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        // In order: IPTV accounts, home media, appearance, playback,
        // downloads, privacy and history, about, adult content.
        Column {
            id: sections
            width: scroller.width

            AccountsSection {
                width: parent.width
                state: settings
                view: screen
            }
            HomeMediaSection {
                width: parent.width
                state: settings
                view: screen
            }
            AppearanceSection {
                width: parent.width
                view: screen
            }
            PlaybackSection {
                width: parent.width
                view: screen
            }
            DownloadsSection {
                width: parent.width
                state: privacy
                view: screen
            }
            PrivacySection {
                width: parent.width
                state: privacy
                view: screen
            }
            AboutSection {
                width: parent.width
            }
            AdultSection {
                width: parent.width
                view: screen
            }
        }
    }

    // A saved account list that could not be read was set aside: say so
    // once.
    Component.onCompleted: Qt.callLater(() => {
        if (!Nav.isMounted(screen))
            return;
        const notice = settings.takeNotice();
        if (notice !== "")
            AppDialogs.toast(screen, notice, true);
    })
}
