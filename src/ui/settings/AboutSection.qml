pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Settings

// The about section of the settings page: logo, name, version and what
// the application does not provide.
Column {
    id: section

    AppearanceSettings {
        id: about
    }

    Header {
        width: section.width
        title: L10n.pick("About", "Hakkında")
    }
    Item {
        objectName: "settingsAbout"
        width: section.width
        implicitHeight: aboutRow.implicitHeight + 16
        Accessible.role: Accessible.StaticText
        Accessible.name: aboutTitle.text
        Accessible.description: aboutText.text

        RowLayout {
            id: aboutRow
            x: 16
            y: 8
            width: parent.width - 32
            spacing: 16

            AppLogo {
                Layout.alignment: Qt.AlignTop
                size: 40
                wordmark: false
                Accessible.ignored: true
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    id: aboutTitle
                    objectName: "settingsAboutTitle"
                    Layout.fillWidth: true
                    text: L10n.pick("Zelvo Player: IPTV & Home Media", "Zelvo Oynatıcı: IPTV & Ev Ağı")
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    color: AppPalette.text
                }
                Label {
                    id: aboutText
                    objectName: "settingsAboutText"
                    Layout.fillWidth: true
                    text: L10n.pick("Version ", "Sürüm ") + about.versionLabel + "\n"
                          + L10n.pick("Zelvo Player doesn't provide any content. It only plays streams you're entitled to, using account details you enter yourself, and videos from your own network.",
                                      "Zelvo Player hiçbir içerik sağlamaz. Yalnızca izleme hakkınız olan yayınları, sizin girdiğiniz hesap bilgileriyle ve kendi ağınızdaki videoları oynatır.")
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: AppPalette.textMuted
                }
            }
        }
    }
}
