pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Zelvo.Kit
import Zelvo.HomeMedia

// The body of the folder browser: loading, the error, the empty folder,
// else the listing as cards or rows.
Item {
    id: body

    required property ServerBrowser browser
    signal openRequested(string id)
    signal menuRequested(string id)

    // Stepped: a large folder can take a second or more to list, and a
    // spinner drawn at every frame redraws the whole window for it.
    RemoteSpinner {
        objectName: "browserLoading"
        anchors.centerIn: parent
        width: 48
        height: 48
        stroke: 4
        stepMs: 80
        visible: body.browser.loading
    }

    EmptyState {
        objectName: "browserError"
        anchors.fill: parent
        visible: !body.browser.loading && body.browser.hasError
        icon: "cloud_off"
        title: L10n.pick("Couldn't reach this server.", "Bu sunucuya ulaşılamadı.")
        message: body.browser.errorText
        action: EmptyStateAction {
            label: L10n.pick("Retry", "Yeniden dene")
            icon: "refresh"
            onPressed: body.browser.retry()
        }
        secondaryAction: body.browser.atRoot ? null : backAction
        EmptyStateAction {
            id: backAction
            label: L10n.pick("Back", "Geri")
            icon: "back"
            onPressed: body.browser.up()
        }
    }

    EmptyState {
        objectName: "browserEmpty"
        anchors.fill: parent
        visible: !body.browser.loading && !body.browser.hasError && body.browser.entryCount === 0
        icon: "folder_open"
        message: L10n.pick("This folder is empty.", "Bu klasör boş.")
    }

    readonly property bool _listing: !body.browser.loading && !body.browser.hasError && body.browser.entryCount > 0

    BrowserGrid {
        anchors.fill: parent
        onOpenRequested: id => body.openRequested(id)
        onMenuRequested: id => body.menuRequested(id)
        visible: body._listing && body.browser.grid
        browser: body.browser
    }

    BrowserList {
        anchors.fill: parent
        onOpenRequested: id => body.openRequested(id)
        onMenuRequested: id => body.menuRequested(id)
        visible: body._listing && !body.browser.grid
        browser: body.browser
    }
}
