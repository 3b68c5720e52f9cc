#pragma once

#include "analytics/analyticscontext.h"
#include "core/lifecyclelistener.h"
#include "analytics/mediakind.h"
#include "analytics/playlistsource.h"
#include "analytics/statssender.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class JsonFile;
class SettingsStore;

// Anonymous usage statistics, sent only while the user agrees. Follows the
// consent, keeps the install and active days in "usage_stats.json", tells
// sessions from the application's hide and show, and lets through only
// the event names and property values of a fixed whitelist, so nothing
// about accounts, items, addresses or the device can leave.
class Analytics : public QObject {
    Q_OBJECT
public:
    using ConsentGetter = std::function<std::optional<bool>()>;
    using SenderFactory =
        std::function<StatsSender *(const QString &platform, const QString &channel)>;
    using Clock = std::function<QDateTime()>;
    using Props = QList<QPair<QString, std::optional<QString>>>;

    static constexpr int kStateDebounceMs = 300;
    static constexpr qint64 kNewSessionAfterMs = 30 * 60 * 1000;
    static inline const QString kStateFileName = QStringLiteral("usage_stats.json");

    static Analytics &instance();
    static void resetInstanceForTest(); // the next instance() makes a fresh one

    Analytics();
    ~Analytics() override;

    // Wires the statistics to the consent and the settings' change
    // notifications; completes once a start that consent allows finished.
    // root: the support folder that holds the state file.
    QCoro::Task<void> init(ConsentGetter consent, SettingsStore *settings,
                           AnalyticsContext context, QString root);

    // A fresh catalogue of an account was built; itemCount: its channels,
    // movies and series together.
    void catalogLoaded(const QString &profileId, int itemCount);
    // A new account was saved (not an edit). Without a count but with the
    // account's id, the event waits for that account's first catalogue.
    void playlistAdded(PlaylistSource source, std::optional<int> itemCount = {},
                       std::optional<QString> profileId = {});
    void favoriteAdded(MediaKind kind);
    void playbackStarted(MediaKind kind);
    void playback30Seconds(MediaKind kind);

    // The event as it may be queued: none for a name off the whitelist;
    // properties off the whitelist, with another value or with none are
    // dropped, the rest kept in their order.
    static std::optional<StatsEvent> filtered(const QString &name, const Props &props);

    // Whole days from one "yyyy-MM-dd" day to another; none when either
    // does not read as three integers.
    static std::optional<int> daysBetween(const QString &from, const QString &to);

    // Test hooks.
    void setSenderFactory(SenderFactory factory) { _senderFactory = std::move(factory); }
    void setClock(Clock clock) { _clock = std::move(clock); }
    bool running() const { return _sender != nullptr; }
    StatsSender *sender() const { return _sender; }
    LifecycleListener *lifecycle() const { return _lifecycle; }
    JsonFile *stateFile() const { return _file.get(); }
    // Completes when every job queued so far has run.
    QFuture<void> jobsDone() const { return _chain; }

private:
    void _onConsent();
    void _enqueue(std::function<QCoro::Task<void>()> job);
    QCoro::Task<void> _runJob(QFuture<void> previous, std::function<QCoro::Task<void>()> job,
                              std::shared_ptr<QPromise<void>> done);
    QCoro::Task<void> _start();
    QCoro::Task<void> _startSteps();
    void _newSession();
    void _onShow();
    void _onHide();
    void _sendPendingPlaylists();
    void _userEvent(const QString &name, const Props &props = {});
    void _capture(const QString &name, const Props &props = {});
    void _checkDay();
    void _disposeLifecycle();
    QDateTime _now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }
    static QString _day(const QDateTime &time);
    static QString _sizeBand(int itemCount);

    ConsentGetter _consent;
    QPointer<SettingsStore> _settings;
    QMetaObject::Connection _settingsChanged;
    std::optional<AnalyticsContext> _context;
    SenderFactory _senderFactory;
    std::optional<QString> _root;
    QPointer<StatsSender> _sender;
    bool _starting = false;
    std::unique_ptr<JsonFile> _file;
    QPointer<LifecycleListener> _lifecycle;
    std::optional<QDateTime> _hiddenAt;
    QFuture<void> _chain;
    // Account id and source, in the order the accounts were added.
    QList<QPair<QString, PlaylistSource>> _pendingPlaylists;
    Clock _clock;
};

} // namespace zelvo
