pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.Adult
import Zelvo.Accounts
import Zelvo.Shell

// The form to add an IPTV account (no profile) or edit one (its id): an
// Xtream Codes server or an M3U playlist link. "Connect and save" signs in
// first; only an account that signs in is stored. When the page leaves it
// returns the id of the saved account, or nothing; it never opens the
// account itself.
Page {
    id: screen
    objectName: "profileEditScreen"

    property var profile: null
    property var result: undefined
    // The password is shown as dots.
    property bool obscure: true

    signal returned(var result)

    // Leaves the form with the saved account's id (nothing when cancelled).
    function finish(saved) {
        screen.result = saved;
        screen.StackView.view.pop();
    }

    function save() {
        if (!form.busy)
            form.save();
    }

    // Showing a held-back password needs the PIN first.
    function toggleObscure() {
        if (screen.obscure && form.passwordKept) {
            AdultPin.askAdultPin(screen, L10n.pick("Enter the adult content PIN to show the password.",
                                                   "Şifreyi göstermek için yetişkin içerik PIN'ini girin."),
                                 false, passed => {
                if (!passed || !Nav.isMounted(screen))
                    return;
                form.revealPassword();
                screen.obscure = !screen.obscure;
            });
            return;
        }
        screen.obscure = !screen.obscure;
    }

    function showLink() {
        AdultPin.askAdultPin(screen, L10n.pick("Enter the adult content PIN to show the link.",
                                               "Bağlantıyı göstermek için yetişkin içerik PIN'ini girin."),
                             false, passed => {
            if (passed && Nav.isMounted(screen))
                form.revealLink();
        });
    }

    ProfileForm {
        id: form
        profileId: screen.profile ? screen.profile : ""
        onSaved: id => screen.finish(id)
    }

    readonly property bool _m3u: form.kind === "m3u"

    header: AccountsAppBar {
        title: form.editing ? L10n.pick("Edit IPTV Account", "IPTV Hesabını Düzenle")
                            : L10n.pick("Add IPTV Account", "IPTV Hesabı Ekle")
        canGoBack: screen.StackView.index > 0
        onBackRequested: screen.StackView.view.pop()
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: Math.min(520, scroller.width - 32)
            x: (scroller.width - width) / 2
            y: 24
            spacing: 16

            Row {
                objectName: "accountKind"
                anchors.horizontalCenter: parent.horizontalCenter
                Accessible.role: Accessible.PageTabList
                Accessible.name: L10n.pick("Account type", "Hesap türü")

                Button {
                    objectName: "accountKindXtream"
                    kind: "segment"
                    segmentPosition: "first"
                    width: Math.max(implicitWidth, 160)
                    enabled: !form.busy
                    checked: !screen._m3u
                    text: "Xtream Codes"
                    onClicked: form.pickKind("xtream")
                }
                Button {
                    objectName: "accountKindM3u"
                    kind: "segment"
                    segmentPosition: "last"
                    width: Math.max(implicitWidth, 160)
                    enabled: !form.busy
                    checked: screen._m3u
                    text: L10n.pick("M3U link", "M3U bağlantısı")
                    onClicked: form.pickKind("m3u")
                }
            }

            FormField {
                width: parent.width
                helpLines: 3
                help: !screen._m3u
                      ? L10n.pick("You can also paste a full M3U or get.php link: the username and password are filled in for you.",
                                  "Tam M3U ya da get.php bağlantısını da yapıştırabilirsiniz: kullanıcı adı ve şifre sizin için doldurulur.")
                      : form.linkKept ? L10n.pick("Saved link (type a new one to change it)",
                                                  "Kayıtlı bağlantı (değiştirmek için yenisini girin)")
                                      : L10n.pick("Paste the M3U or M3U8 link your provider gave you.",
                                                  "Sağlayıcınızın verdiği M3U ya da M3U8 bağlantısını yapıştırın.")
                fieldName: "accountUrl"
                label: screen._m3u ? L10n.pick("Playlist link (M3U / M3U8)", "Liste bağlantısı (M3U / M3U8)")
                                         : L10n.pick("Server URL", "Sunucu URL")
                hint: screen._m3u ? L10n.pick("http://example.com/list.m3u", "http://example.com/liste.m3u")
                                                   : "http://example.com:8080"
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                text: form.url
                errorText: form.urlError
                onEdited: text => form.editUrl(text)
                onFieldFocusChanged: {
                    if (!fieldFocus && Nav.isMounted(screen))
                        form.applyLink();
                }
                onAccepted: {
                    form.applyLink();
                    (screen._m3u ? epgField : userField).takeFocus();
                }

                ToolButton {
                    objectName: "accountShowLink"
                    visible: screen._m3u && form.linkKept
                    enabled: !form.busy
                    Accessible.name: L10n.pick("Show link", "Bağlantıyı göster")
                    ToolTip.visible: hovered
                    ToolTip.text: Accessible.name
                    onClicked: screen.showLink()
                    contentItem: AccountGlyph {
                        name: "visibility"
                    }
                }
            }

            Row {
                objectName: "accountPlaylistNote"
                visible: screen._m3u && form.playlistNote
                width: parent.width
                spacing: 8

                KitIcon {
                    name: "check"
                    size: 18
                    color: AppPalette.success
                }
                Label {
                    width: parent.width - 26
                    wrapMode: Text.Wrap
                    color: AppPalette.success
                    text: L10n.pick("This is a playlist link: it will be added as an M3U list.",
                                    "Bu bir liste bağlantısı: M3U listesi olarak eklenecek.")
                }
            }

            FormField {
                id: epgField
                visible: screen._m3u
                width: parent.width
                helpLines: 2
                help: form.epgKept ? L10n.pick("Saved link (type a new one to change it)",
                                               "Kayıtlı bağlantı (değiştirmek için yenisini girin)")
                                   : L10n.pick("Leave it empty to use the guide the list names, if it has one.",
                                               "Boş bırakırsanız listede belirtilen yayın akışı kullanılır (varsa).")
                fieldName: "accountEpg"
                label: L10n.pick("TV guide link (XMLTV, optional)", "Yayın akışı bağlantısı (XMLTV, isteğe bağlı)")
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                text: form.epg
                onEdited: text => form.editEpg(text)
                onAccepted: nameField.takeFocus()
            }

            FormField {
                id: userField
                visible: !screen._m3u
                width: parent.width
                fieldName: "accountUser"
                label: L10n.pick("Username", "Kullanıcı adı")
                text: form.username
                errorText: form.usernameError
                onEdited: text => form.editUsername(text)
                onAccepted: passField.takeFocus()
            }

            FormField {
                id: passField
                visible: !screen._m3u
                width: parent.width
                help: form.passwordKept ? L10n.pick("Saved (type a new one to change it)",
                                                    "Kayıtlı (değiştirmek için yenisini yazın)") : ""
                fieldName: "accountPass"
                label: L10n.pick("Password", "Şifre")
                echoMode: screen.obscure ? TextInput.Password : TextInput.Normal
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                text: form.password
                errorText: form.passwordError
                onEdited: text => form.editPassword(text)
                onAccepted: nameField.takeFocus()

                ToolButton {
                    objectName: "accountShowPassword"
                    // Reached by pointer only: the keys go from field to field.
                    focusPolicy: Qt.NoFocus
                    activeFocusOnTab: false
                    Accessible.name: screen.obscure ? L10n.pick("Show password", "Şifreyi göster")
                                                    : L10n.pick("Hide password", "Şifreyi gizle")
                    ToolTip.visible: hovered
                    ToolTip.text: Accessible.name
                    onClicked: screen.toggleObscure()
                    contentItem: AccountGlyph {
                        name: screen.obscure ? "visibility" : "visibility_off"
                    }
                }
            }

            Row {
                objectName: "accountFromLinkNote"
                visible: !screen._m3u && form.fromLink
                width: parent.width
                spacing: 8

                KitIcon {
                    name: "check"
                    size: 18
                    color: AppPalette.success
                }
                Label {
                    width: parent.width - 26
                    wrapMode: Text.Wrap
                    color: AppPalette.success
                    text: L10n.pick("Username and password were taken from the link.",
                                    "Kullanıcı adı ve şifre bağlantıdan alındı.")
                }
            }

            FormField {
                id: nameField
                width: parent.width
                helpLines: 2
                help: L10n.pick("Shown in the app. Leave empty to use the server name.",
                                "Uygulamada görünür. Boş bırakırsanız sunucu adı kullanılır.")
                fieldName: "accountName"
                label: L10n.pick("Name (optional)", "Ad (isteğe bağlı)")
                hint: L10n.pick("e.g. Home", "örn. Ev")
                inputMethodHints: Qt.ImhNone
                text: form.name
                onEdited: text => form.editName(text)
                onAccepted: screen.save()
            }

            Rectangle {
                objectName: "accountFormError"
                visible: form.error !== ""
                width: parent.width
                height: errorRow.implicitHeight + 24
                radius: 10
                color: "transparent"
                border.width: 1
                border.color: AppPalette.danger
                Accessible.role: Accessible.AlertMessage
                Accessible.name: form.error

                Row {
                    id: errorRow
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8

                    AccountGlyph {
                        name: "error"
                        size: 20
                        color: AppPalette.danger
                    }
                    Label {
                        objectName: "accountFormErrorText"
                        width: parent.width - 28
                        wrapMode: Text.Wrap
                        color: AppPalette.danger
                        text: form.error
                    }
                }
            }

            Button {
                objectName: "accountSave"
                width: parent.width
                highlighted: true
                enabled: !form.busy
                text: form.busy ? L10n.pick("Connecting…", "Bağlanıyor…") : L10n.pick("Connect and save", "Bağlan ve kaydet")
                onClicked: screen.save()

                BusyIndicator {
                    objectName: "accountSaveSpinner"
                    visible: form.busy
                    running: form.busy
                    width: 28
                    height: 28
                    padding: 2
                    anchors.verticalCenter: parent.verticalCenter
                    x: 12
                }
            }

            ActionButton {
                objectName: "accountFormReceive"
                visible: !form.editing
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                enabled: !form.busy
                iconName: "qr_code"
                text: L10n.pick("Accounts on another device? Get them from there",
                                "Hesaplarınız başka bir cihazda mı? Oradan alın")
                onClicked: Nav.openReceiveFromPhone(screen)
            }
        }
    }

    // A closed form stores nothing: its sign-in stops once it is taken off
    // the navigator (a page pushed over it keeps it running).
    StackView.onDeactivating: {
        if (screen.StackView.index >= screen.StackView.view.depth)
            form.cancel();
    }
    StackView.onRemoved: {
        form.cancel();
        screen.returned(screen.result);
    }

    // A saved list that could not be read was set aside: say so once.
    Component.onCompleted: Qt.callLater(() => {
        if (!Nav.isMounted(screen))
            return;
        const notice = form.takeNotice();
        if (notice !== "")
            AppDialogs.toast(screen, notice, true);
    })
}
