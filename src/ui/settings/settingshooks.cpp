/*
 * Holds the one table of replaceable functions through which settings rows reach services and
 * sheets, and the QML singleton that calls into it. A call from a script passes through
 * SettingsSheets, which wraps the callback with answerTo() and hands it to whichever function is
 * installed at that moment. The table is built on first use with every function filled in, so
 * callers invoke them without testing for empty ones.
 */
#include "ui/settings/settingshooks.h"

#include "features/downloads/downloadservice.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "features/sync/syncactions.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace zelvo {

namespace {

// A function-local static, so the slot exists before its first use whatever the order of static
// initialisation. It may hold null, which instance() takes as the sign to build a new table.
std::unique_ptr<SettingsHooks> &settingsHooksSlot()
{
    static std::unique_ptr<SettingsHooks> hooks;
    return hooks;
}

// Calls done before returning, so a caller must be ready for its answer while still inside the
// call that opened the sheet.
void dismissed(QQuickItem *, const QVariant &, std::function<void(const QVariant &)> done)
{
    if (done)
        done(QVariant());
}

// A script callback as the hooks' answer; undefined for none.
std::function<void(const QVariant &)> answerTo(QObject *owner, QJSValue done)
{
    if (!done.isCallable())
        return [](const QVariant &) {};
    // The sheet may answer long after the call. The guard turns null when the owner is destroyed,
    // and the answer is then dropped, as there is no engine left to run the callback.
    QPointer<QObject> guard(owner);
    return [guard, done](const QVariant &value) mutable {
        QJSEngine *engine = guard ? qjsEngine(guard) : nullptr;
        if (!engine)
            return;
        // An invalid value becomes a default QJSValue, which is undefined in the script; a map
        // becomes a script object.
        done.call({value.isValid() ? engine->toScriptValue(value) : QJSValue()});
    };
}

} // namespace

SettingsHooks::SettingsHooks()
{
    lastSyncAt = &lastUserSyncAt;
    syncNow = &syncUserDataNow;
    flushRatings = &flushRatingsNow;
    // The watch history takes the network files' resume points and watched
    // marks with it.
    clearHomeMediaResume = [] { homeMediaResume().clear(); };
    defaultDest = [] { return DownloadDest(); };
    setDefaultDest = [](const DownloadDest &) {};
    destinations = [] {
        QList<QPair<QString, QString>> servers;
        for (const ConnDestination &destination : DownloadService::instance().destinations())
            servers.append({destination.connection().id, destination.connection().name});
        return servers;
    };
    // An empty label makes the multiview subtitle show the screen count alone.
    multiviewLayoutLabel = [](int, bool) { return QString(); };
    showMultiviewSetup = dismissed;
    pickSubtitleEncoding = dismissed;
    showSubtitleStyleSheet = dismissed;
    openSubtitleServices = dismissed;
    pickDownloadDestination = dismissed;
}

SettingsHooks &SettingsHooks::instance()
{
    if (!settingsHooksSlot())
        settingsHooksSlot().reset(new SettingsHooks());
    return *settingsHooksSlot();
}

// Destroys the table, so references from an earlier instance() call and connections to its
// changed() signal end here. The next instance() call builds the defaults again.
void SettingsHooks::resetForTest()
{
    settingsHooksSlot().reset();
}

void SettingsSheets::showMultiviewSetup(QQuickItem *anchor, const QJSValue &done)
{
    SettingsHooks::instance().showMultiviewSetup(anchor, QVariant(), answerTo(this, done));
}

void SettingsSheets::pickSubtitleEncoding(QQuickItem *anchor, const QString &current, const QJSValue &done)
{
    SettingsHooks::instance().pickSubtitleEncoding(anchor, current, answerTo(this, done));
}

void SettingsSheets::showSubtitleStyleSheet(QQuickItem *anchor, const QJSValue &done)
{
    SettingsHooks::instance().showSubtitleStyleSheet(anchor, QVariant(), answerTo(this, done));
}

void SettingsSheets::openSubtitleServices(QQuickItem *anchor)
{
    SettingsHooks::instance().openSubtitleServices(anchor, QVariant(), [](const QVariant &) {});
}

void SettingsSheets::pickDownloadDestination(QQuickItem *anchor, const QJSValue &done)
{
    // The current destination is read at the time of the call, so the sheet opens with the choice
    // in force.
    const DownloadDest now = SettingsHooks::instance().defaultDest();
    SettingsHooks::instance().pickDownloadDestination(
        anchor, QVariantMap{{QStringLiteral("serverId"), now.serverId}, {QStringLiteral("folder"), now.folder}},
        answerTo(this, done));
}

} // namespace zelvo
