pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Subtitles

// The subtitle-service credentials: entered, saved and tested; the
// players' automatic internet search switched on or off.
Page {
    id: screen
    objectName: "subtitleServicesScreen"

    required property SubtitleServicesPage page
    readonly property bool pushed: StackView.index > 0

    Component.onDestruction: screen.page.dismiss()

    component CardTitle: Label {
        font.pixelSize: 17
        font.bold: true
        color: AppPalette.text
        Layout.fillWidth: true
        elide: Text.ElideRight
    }
    component Note: Label {
        wrapMode: Text.Wrap
        color: AppPalette.textMuted
        font.pixelSize: 13
        Layout.fillWidth: true
    }
    component Field: TextField {
        Layout.fillWidth: true
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        selectByMouse: true
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: screen.pushed ? 4 : 16
            spacing: 4
            ToolButton {
                objectName: "pageBack"
                visible: screen.pushed
                Accessible.name: L10n.pick("Back", "Geri")
                onClicked: screen.StackView.view.pop()
                contentItem: KitIcon { name: "chevron_left" }
            }
            Label {
                Layout.fillWidth: true
                text: L10n.pick("Subtitle services", "Altyazı servisleri")
                elide: Text.ElideRight
                color: AppPalette.text
                Accessible.role: Accessible.Heading
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: Math.min(scroller.width - 32, 720)
            spacing: 12

            Note {
                text: L10n.pick("Sign in with your own free accounts: Zelvo Player then searches and downloads subtitles for you, Turkish among thousands of languages. Your details stay on this device.",
                                "Kendi ücretsiz hesaplarınızla girin: Zelvo Player sizin için altyazı arar ve indirir; binlerce dil arasında Türkçe de var. Bilgileriniz yalnızca bu cihazda kalır.")
            }

            Pane {
                Layout.fillWidth: true
                background: Rectangle { radius: 16; color: AppPalette.surfaceLow; border.color: AppPalette.border }
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 10
                    CardTitle { text: screen.page.openSubtitlesSite.replace("https://", "") }
                    Note {
                        readonly property string site: screen.page.openSubtitlesSite.replace("https://", "")
                        text: L10n.pick("1. Open a free account on " + site + " (if you don't have one).\n2. Enter your username and password below: downloads count to your account (20 a day free, more with VIP).",
                                        "1. " + site + "'da ücretsiz hesap açın (yoksa).\n2. Kullanıcı adınızı ve şifrenizi aşağıya girin: indirmeler sizin hesabınıza sayılır (ücretsiz günde 20, VIP'te daha fazla).")
                    }
                    GlyphButton {
                        objectName: "osSignUp"
                        text: L10n.pick("Open a free account", "Ücretsiz hesap aç")
                        glyph: "open_in_new"
                        onClicked: screen.page.openSignUp()
                    }
                    Field {
                        objectName: "osUser"
                        placeholderText: L10n.pick("Username", "Kullanıcı adı")
                        text: screen.page.user
                        onTextEdited: screen.page.user = text
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Field {
                            objectName: "osPass"
                            placeholderText: L10n.pick("Password", "Şifre")
                            echoMode: screen.page.passwordHidden ? TextInput.Password : TextInput.Normal
                            passwordCharacter: "•"
                            text: screen.page.password
                            onTextEdited: screen.page.password = text
                        }
                        ToolButton {
                            objectName: "osPassEye"
                            Accessible.name: L10n.pick("Password", "Şifre")
                            onClicked: screen.page.passwordHidden = !screen.page.passwordHidden
                            contentItem: KitIcon { name: screen.page.passwordHidden ? "visibility" : "visibility_off" }
                        }
                    }
                    Switch {
                        objectName: "osOwnKey"
                        Layout.fillWidth: true
                        text: L10n.pick("Your own API key (optional)", "Kendi API anahtarınız (isteğe bağlı)")
                        checked: screen.page.ownKeyOn
                        onToggled: screen.page.ownKeyOn = checked
                    }
                    Button {
                        objectName: "osKeyPage"
                        visible: screen.page.ownKeyOn
                        text: L10n.pick("Open the API key page", "API anahtarı sayfasını aç")
                        onClicked: screen.page.openApiKeys()
                    }
                    Field {
                        objectName: "osKey"
                        visible: screen.page.ownKeyOn
                        placeholderText: L10n.pick("Your own API key (optional)", "Kendi API anahtarınız (isteğe bağlı)")
                        text: screen.page.ownKey
                        onTextEdited: screen.page.ownKey = text
                    }
                }
            }

            Pane {
                Layout.fillWidth: true
                background: Rectangle { radius: 16; color: AppPalette.surfaceLow; border.color: AppPalette.border }
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 10
                    CardTitle { text: "SubSource" }
                    Note {
                        readonly property string site: screen.page.subSourceSite.replace("https://", "")
                        text: L10n.pick("1. Open a free account on " + site + ".\n2. Signed in, open My Profile and create an API key.\n3. Paste it below. Searching and downloading are free.",
                                        "1. " + site + "'te ücretsiz hesap açın.\n2. Giriş yapmışken profilinizi (My Profile) açıp bir API anahtarı oluşturun.\n3. Aşağıya yapıştırın. Arama da indirme de ücretsiz.")
                    }
                    GlyphButton {
                        objectName: "ssSignUp"
                        text: L10n.pick("Open a free account", "Ücretsiz hesap aç")
                        glyph: "open_in_new"
                        onClicked: screen.page.openSubSource()
                    }
                    Field {
                        objectName: "ssKey"
                        placeholderText: L10n.pick("API key", "API anahtarı")
                        text: screen.page.subsourceKey
                        onTextEdited: screen.page.subsourceKey = text
                    }
                }
            }

            GlyphButton {
                objectName: "subSvcSave"
                enabled: !screen.page.busy
                busy: screen.page.busy
                text: L10n.pick("Save and test", "Kaydet ve dene")
                glyph: "check"
                onClicked: {
                    screen.forceActiveFocus();
                    screen.page.saveAndTest();
                }
            }
            Repeater {
                model: screen.page.statusLines
                delegate: Label {
                    required property string modelData
                    objectName: "subSvcStatus-" + modelData
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: modelData
                    color: AppPalette.text
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                KitIcon { name: "auto_awesome"; color: AppPalette.accent }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: L10n.pick("Find subtitles on the internet by themselves", "Altyazıyı internetten kendiliğinden bul")
                        color: AppPalette.text
                    }
                    Note {
                        text: L10n.pick("When a film or an episode has no subtitle in your languages, the best one is found and loaded (Required subtitles in Language fit; else the app's language).",
                                        "Bir film ya da bölümde istediğiniz dilde altyazı yoksa en uygunu bulunup yüklenir (Dil ve Altyazı Uygunluğu › Olması Gereken Altyazılar; seçilmemişse uygulama dili).")
                    }
                }
                Switch {
                    objectName: "subSvcAuto"
                    checked: screen.page.autoSearch
                    onToggled: screen.page.autoSearch = checked
                }
            }
        }
    }
}
