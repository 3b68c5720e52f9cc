// Not bound: a Loader cannot create a bound component (Qt 6.4).
import QtQuick
import Zelvo.Kit

// The full-page view for a catalogue status: the invitation to add an
// account, the loading view, the error page, the empty page and the notice
// that the saved accounts cannot be read, each with its buttons; nothing (and no size) when the catalogue is ready.
// message, title and leading replace the no-account view's texts and icon
// (the home screen's welcome).
Item {
    id: stateView
    objectName: "catalogStateView"

    property string status: CatalogViews.status
    property string message
    property string title
    property Component leading: null

    readonly property CatalogRefresh refresher: CatalogRefresh {
        view: stateView
    }

    implicitWidth: 0
    implicitHeight: 0

    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (stateView.status) {
            case "noAccount": return noAccount;
            case "loading": return loading;
            case "error": return failed;
            case "empty": return empty;
            case "storageUnavailable": return storageUnavailable;
            default: return null;
            }
        }
    }

    Component {
        id: noAccount
        EmptyState {
            objectName: "catalogNoAccount"
            icon: "live_tv"
            leading: stateView.leading
            title: stateView.title !== "" ? stateView.title : L10n.pick("No IPTV account yet", "Henüz IPTV hesabı yok")
            message: stateView.message !== "" ? stateView.message
                     : L10n.pick("Add your IPTV account to watch live TV, movies and series. You can also play videos from your home network.",
                                 "Canlı TV, film ve dizi izlemek için IPTV hesabınızı ekleyin. Ev ağınızdaki videoları da oynatabilirsiniz.")
            action: EmptyStateAction {
                label: L10n.pick("Add IPTV account", "IPTV hesabı ekle")
                icon: "add"
                onPressed: KitNav.openAddAccount(stateView)
            }
            secondaryAction: EmptyStateAction {
                label: L10n.pick("Home Media", "Ev Ağı")
                icon: "lan"
                onPressed: KitNav.openHomeMedia(stateView)
            }
        }
    }

    Component {
        id: loading
        CatalogLoading {}
    }

    Component {
        id: failed
        EmptyState {
            objectName: "catalogError"
            icon: "cloud_off"
            title: CatalogViews.errorTitle
            message: CatalogViews.errorMessage
            action: stateView.retry
            secondaryAction: stateView.editAccount
        }
    }

    Component {
        id: empty
        EmptyState {
            objectName: "catalogEmpty"
            icon: "inbox"
            title: L10n.pick("This list is empty", "Bu liste boş")
            message: L10n.pick("Your provider sent no channels, movies or series for this account. Try again later or check the account details.",
                               "Sağlayıcınız bu hesap için hiç kanal, film ya da dizi göndermedi. Daha sonra yeniden deneyin ya da hesap bilgilerini kontrol edin.")
            action: stateView.retry
            secondaryAction: stateView.editAccount
        }
    }

    Component {
        id: storageUnavailable
        EmptyState {
            objectName: "catalogStorageUnavailable"
            icon: "lock"
            message: CatalogViews.storageUnavailableMessage
            action: EmptyStateAction {
                label: L10n.pick("Try again", "Tekrar dene")
                icon: "refresh"
                onPressed: CatalogViews.readAccountsAgain()
            }
        }
    }

    readonly property EmptyStateAction retry: EmptyStateAction {
        label: L10n.pick("Try again", "Tekrar dene")
        icon: "refresh"
        onPressed: stateView.refresher.retryRefresh()
    }
    readonly property EmptyStateAction editAccount: EmptyStateAction {
        label: L10n.pick("Edit account", "Hesabı düzenle")
        icon: "manage_accounts"
        onPressed: KitNav.openEditAccount(stateView)
    }
}
