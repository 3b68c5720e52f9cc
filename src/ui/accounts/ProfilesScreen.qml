pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zelvo.Kit
import Zelvo.Adult
import Zelvo.Accounts
import Zelvo.Shell

// The saved IPTV accounts: the open one marked; a tap opens an account,
// the tile's buttons edit or remove it, and the app bar adds one. The list
// always shows the account store as it is.
Page {
    id: screen
    objectName: "profilesScreen"

    // Opens the account, then goes back to the first page and shows Home.
    function openAndGoHome(id: string) {
        Nav.openAccount(id, opened => {
            if (!opened || !Nav.isMounted(screen))
                return;
            Nav.navigatorOf(screen).pop(null);
            ShellNav.tab = 0;
        });
    }

    function select(id: string) {
        if (id === accounts.openId && screen.StackView.index > 0) {
            screen.StackView.view.pop();
            return;
        }
        screen.openAndGoHome(id);
    }

    // id: the account to edit, or "" to add one.
    function edit(id: string) {
        const form = Nav.push(screen, "ProfileEditScreen", { profile: id === "" ? null : id });
        if (!form)
            return;
        form.returned.connect(saved => {
            if (!saved || !Nav.isMounted(screen))
                return;
            // Another account than the open one was edited: the list shows it.
            if (id !== "" && saved !== accounts.openId)
                return;
            screen.openAndGoHome(saved);
        });
    }

    // Asks, then asks for the PIN (when one is set), then removes.
    function remove(id: string) {
        const name = accounts.nameOf(id);
        AppDialogs.confirm(screen, L10n.pick("Remove " + name + "?", name + " kaldırılsın mı?"),
                           accounts.removeMessage(id), L10n.pick("Remove", "Kaldır"),
                           L10n.pick("Cancel", "Vazgeç"), true, yes => {
            if (!yes || !Nav.isMounted(screen))
                return;
            AdultPin.askAdultPin(screen, L10n.pick("Enter the adult content PIN to remove the IPTV account.",
                                                   "IPTV hesabını silmek için yetişkin içerik PIN'ini girin."),
                                 false, passed => {
                if (!passed)
                    return;
                accounts.remove(id, error => {
                    if (Nav.isMounted(screen))
                        AppDialogs.toast(screen, error !== "" ? error
                                                              : L10n.pick("IPTV account removed", "IPTV hesabı kaldırıldı"),
                                         error !== "");
                });
            });
        });
    }

    ProfileList {
        id: accounts
    }

    header: AccountsAppBar {
        title: L10n.pick("IPTV Accounts", "IPTV Hesapları")
        canGoBack: screen.StackView.index > 0
        onBackRequested: screen.StackView.view.pop()

        ActionButton {
            objectName: "accountsAdd"
            visible: accounts.accounts.length > 0
            highlighted: true
            iconName: "add"
            text: L10n.pick("Add IPTV account", "IPTV hesabı ekle")
            onClicked: screen.edit("")
        }
    }

    ListView {
        id: list
        objectName: "accountsList"
        anchors.fill: parent
        visible: count > 0
        clip: true
        topMargin: 16
        bottomMargin: 16
        spacing: 12
        model: accounts.accounts
        delegate: AccountTile {
            required property var modelData
            profile: modelData
            active: modelData.active
            x: 16
            width: list.width - 32
            onClicked: screen.select(modelData.id)
            onEditRequested: screen.edit(modelData.id)
            onRemoveRequested: screen.remove(modelData.id)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: list.count === 0
        spacing: 0

        EmptyState {
            id: noAccounts
            objectName: "accountsEmpty"
            // The saved accounts could not be read: no invitation to add
            // one as if there were none.
            readonly property bool unreadable: CatalogViews.status === "storageUnavailable"
            Layout.fillWidth: true
            Layout.fillHeight: true
            icon: unreadable ? "lock" : "live_tv"
            title: unreadable ? "" : L10n.pick("No IPTV account yet", "Henüz IPTV hesabı yok")
            message: unreadable ? CatalogViews.storageUnavailableMessage
                     : L10n.pick("Enter the details your IPTV provider gave you: server address, username and password.",
                                 "IPTV sağlayıcınızın verdiği bilgileri girin: sunucu adresi, kullanıcı adı ve şifre.")
            action: unreadable ? readAgain : addAccount

            EmptyStateAction {
                id: addAccount
                label: L10n.pick("Add IPTV account", "IPTV hesabı ekle")
                icon: "add"
                onPressed: screen.edit("")
            }
            EmptyStateAction {
                id: readAgain
                label: L10n.pick("Try again", "Tekrar dene")
                icon: "refresh"
                onPressed: CatalogViews.readAccountsAgain()
            }
        }
        Label {
            objectName: "accountsContentNotice"
            Layout.fillWidth: true
            Layout.maximumWidth: 520
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppPalette.textMuted
            text: L10n.pick("Zelvo Player doesn't provide any content. It only plays streams you're entitled to, using account details you enter yourself, and videos from your own network.",
                            "Zelvo Player hiçbir içerik sağlamaz. Yalnızca izleme hakkınız olan yayınları, sizin girdiğiniz hesap bilgileriyle ve kendi ağınızdaki videoları oynatır.")
        }
    }

    // A saved list that could not be read was set aside: say so once.
    Component.onCompleted: Qt.callLater(() => {
        if (!Nav.isMounted(screen))
            return;
        const notice = accounts.takeNotice();
        if (notice !== "")
            AppDialogs.toast(screen, notice, true);
    })
}
