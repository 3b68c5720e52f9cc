// Not bound: a Loader cannot create a bound component (Qt 6.4).
import QtQuick
import Zelvo.Kit

// Home's body without a list: the welcome without an account (the logo,
// its own title and text), else the catalogue's state.
CatalogStateView {
    id: welcome
    objectName: "homeWelcome"

    title: status === "noAccount" ? L10n.pick("Welcome to Zelvo Player", "Zelvo Player uygulamasına hoş geldiniz") : ""
    // Non-breaking spaces keep the protocol list together.
    message: status === "noAccount"
             ? L10n.pick("Add your IPTV account for live TV, movies and series. Home Media plays videos from your own network (DLNA,\u00A0WebDAV,\u00A0FTP,\u00A0SMB).",
                         "Canlı TV, film ve dizi izlemek için IPTV hesabınızı ekleyin. Ev Ağı, kendi ağınızdaki videoları (DLNA,\u00A0WebDAV,\u00A0FTP,\u00A0SMB)\u00A0oynatır.")
             : ""
    leading: logo

    Component {
        id: logo
        AppLogo {
            size: 72
        }
    }
}
