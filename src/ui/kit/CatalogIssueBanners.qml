pragma ComponentBehavior: Bound
import QtQuick
import Zelvo.Kit

// The banners of an open account that has a problem (only with
// showAccountIssue: the home screen sets it) and of a list that failed to
// update while the saved one is shown. Nothing without an account or
// without either problem.
Column {
    id: banners
    objectName: "catalogIssueBanners"

    property bool showAccountIssue: false

    readonly property CatalogRefresh refresher: CatalogRefresh {
        view: banners
    }

    spacing: 8

    Repeater {
        model: banners.showAccountIssue ? CatalogViews.bannersWithAccountIssue
                                        : CatalogViews.bannersWithoutAccountIssue

        delegate: StatusBanner {
            id: banner
            required property var modelData
            objectName: "banner:" + modelData.kind
            width: banners.width
            icon: modelData.icon
            title: modelData.title
            message: modelData.message
            tone: modelData.tone
            actions: [
                ActionButton {
                    objectName: banner.modelData.kind === "account" ? "bannerEditAccount" : "bannerRetry"
                    flat: true
                    iconName: banner.modelData.kind === "account" ? "manage_accounts" : "refresh"
                    text: banner.modelData.kind === "account" ? L10n.pick("Edit account", "Hesabı düzenle")
                                                              : L10n.pick("Try again", "Tekrar dene")
                    onClicked: {
                        if (banner.modelData.kind === "account")
                            KitNav.openEditAccount(banners);
                        else
                            banners.refresher.retryRefresh();
                    }
                }
            ]
        }
    }
}
