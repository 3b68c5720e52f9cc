#pragma once

#include "data/profile.h"
#include "data/settings/settingsrules.h"

#include <QDateTime>
#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// What the settings rows need from services and sheets that other parts of
// the program provide: each is a settable function, with a stand-in until
// its owner installs the real one (tests install fakes). A stand-in sheet
// answers at once as if dismissed; the sync and ratings calls start as the
// services' own (syncactions.h).
class SettingsHooks : public QObject {
    Q_OBJECT
public:
    // A sheet or page opened from a row: anchor is any item of its window,
    // argument what the row passes, done gets the answer (an invalid
    // QVariant when dismissed).
    using Sheet = std::function<void(QQuickItem *anchor, const QVariant &argument,
                                     std::function<void(const QVariant &)> done)>;

    // Sync and ratings
    std::function<std::optional<QDateTime>()> lastSyncAt;
    std::function<void()> syncNow;
    std::function<void()> flushRatings;
    // Home-network resume points and watched marks.
    std::function<void()> clearHomeMediaResume;
    // Default download destination, and the saved servers that take
    // downloads (id to name).
    std::function<DownloadDest()> defaultDest;
    std::function<void(const DownloadDest &)> setDefaultDest;
    std::function<QList<QPair<QString, QString>>()> destinations;
    // The multiview layout label of a tile count for the orientation.
    std::function<QString(int count, bool portrait)> multiviewLayoutLabel;

    // argument: the tile count (none: "mvCount"); answer the count or none.
    Sheet showMultiviewSetup;
    // argument: the current encoding id; answer the chosen id or none.
    Sheet pickSubtitleEncoding;
    // No argument and no answer.
    Sheet showSubtitleStyleSheet;
    Sheet openSubtitleServices;
    // argument: {"serverId", "folder"}; answer {"serverId", "folder"}
    // (serverId empty for this device) or none.
    Sheet pickDownloadDestination;

    static SettingsHooks &instance();
    // Back to the stand-ins.
    static void resetForTest();

    // The services report a finished sync or a new download destination.
    void notify() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    SettingsHooks();
};

// The same for QML: each call hands a script callback to the hook.
class SettingsSheets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE void showMultiviewSetup(QQuickItem *anchor, const QJSValue &done);
    Q_INVOKABLE void pickSubtitleEncoding(QQuickItem *anchor, const QString &current, const QJSValue &done);
    Q_INVOKABLE void showSubtitleStyleSheet(QQuickItem *anchor, const QJSValue &done);
    Q_INVOKABLE void openSubtitleServices(QQuickItem *anchor);
    Q_INVOKABLE void pickDownloadDestination(QQuickItem *anchor, const QJSValue &done);
};

} // namespace zelvo
