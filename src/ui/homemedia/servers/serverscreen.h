#pragma once

#include "core/lifecyclelistener.h"
#include "data/servers/mediaconnection.h"
#include "features/mediasources/autodetect/serverautodetect.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// The page's replaceable factories.
struct ServerScreen {
    // The checker of the form's connection test; nothing in the app replaces it.
    static std::function<std::unique_ptr<ServerAutodetect>()> autodetect;
};

// The Home Media page: the saved servers read from the store on every
// notification, the network scan and its found-servers sheet, the form for
// adding and editing, outside access of a saved server and removal with
// everything stored for it. The page binds to it; the anchor is the page.
class ServerScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *anchor MEMBER _anchor)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QVariantList servers READ servers NOTIFY changed)
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
public:
    using CancelTest = std::function<bool()>;
    // One LAN scan; by default the facade's discoverLan. Tests count scans here.
    static std::function<QCoro::Task<QList<MediaConnection>>(CancelTest cancelled)> scanner;

    explicit ServerScreenState(QObject *parent = nullptr);
    ~ServerScreenState() override;

    bool loaded() const;
    QVariantList servers() const;
    bool scanning() const { return _scanning; }

    // What one tile shows: id, title, icon, line, tag, downloadNote,
    // outsideEntry and tooltip.
    static QVariantMap _tile(const MediaConnection &server);
    // One found server's row: title, icon, line, actionIcon, actionLabel.
    static QVariantMap _foundRow(const MediaConnection &server);
    static QString _label(const MediaConnection &server);

    Q_INVOKABLE void scan() { _discover(); }
    Q_INVOKABLE void add() { _addOrEdit(std::nullopt, std::nullopt); }
    Q_INVOKABLE void edit(const QString &id);
    Q_INVOKABLE void outsideSettings(const QString &id);
    // The removal question of a server; the page asks it, then removes.
    Q_INVOKABLE QString removeQuestion(const QString &id) const;
    Q_INVOKABLE void remove(const QString &id);

    QCoro::Task<void> _discover();
    QCoro::Task<QList<MediaConnection>> _scanWatchingLifecycle();
    QCoro::Task<QList<MediaConnection>> _scanOnce();
    QCoro::Task<void> _addFound(MediaConnection server);
    QCoro::Task<void> _addOrEdit(std::optional<MediaConnection> existing, std::optional<MediaConnection> prefill);
    QCoro::Task<void> _outsideSettings(MediaConnection server);
    QCoro::Task<void> _remove(QString id);
    bool _shown() const;

    // The listener of the scan that runs, if any (tests drive it).
    LifecycleListener *lifecycle() const { return _lifecycle; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    // A message bar over the page.
    void note(const QString &text, bool isError);

private:
    std::optional<MediaConnection> _byId(const QString &id) const;
    void _toast(const QString &text, bool isError = false);
    void _failed(const std::exception_ptr &error);

    QPointer<QQuickItem> _anchor;
    bool _scanning = false;
    QPointer<LifecycleListener> _lifecycle;
};

} // namespace zelvo
