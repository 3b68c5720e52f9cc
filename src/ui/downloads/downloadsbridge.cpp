/*
 * Gives the settings layer three functions to read, store and pick the default download
 * destination, backed by DownloadService and the destination sheet.
 */
#include "ui/downloads/downloadsbridge.h"

#include "features/downloads/downloadservice.h"
#include "ui/kit/dialogs/qmlsheetcall.h"
#include "ui/settings/settingshooks.h"

namespace zelvo {

void installDownloadsSettingsBridge()
{
    SettingsHooks &hooks = SettingsHooks::instance();
    hooks.defaultDest = [] {
        const DownloadService &downloads = DownloadService::instance();
        return DownloadDest{downloads.defaultDest(), downloads.defaultDestFolder()};
    };
    // Server and folder are stored as a pair before notify() runs, so a listener that reads
    // defaultDest back does not see the new server with the old folder.
    hooks.setDefaultDest = [](const DownloadDest &dest) {
        DownloadService &downloads = DownloadService::instance();
        downloads.setDefaultDest(dest.serverId);
        downloads.setDefaultDestFolder(dest.folder);
        SettingsHooks::instance().notify();
    };
    hooks.pickDownloadDestination = [](QQuickItem *anchor, const QVariant &now,
                                       std::function<void(const QVariant &)> done) {
        // A value that is not a map gives an empty one, so folder and serverId then reach the
        // sheet as empty strings.
        const QVariantMap current = now.toMap();
        callQmlSheet(anchor, QStringLiteral("Zelvo.Downloads"), QStringLiteral("OfflineFlows"),
                     QStringLiteral("pickDownloadDestination"),
                     {QJSValue(current.value(QStringLiteral("folder")).toString()),
                      QJSValue(current.value(QStringLiteral("serverId")).toString()), QJSValue(true)},
                     done);
    };
}

} // namespace zelvo
