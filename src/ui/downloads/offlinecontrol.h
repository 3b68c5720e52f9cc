#pragma once

#include "data/catalog/catalog.h"
#include "features/downloads/offlineitem.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace zelvo {

// The state behind one download button: the title's current download in
// the open account (none while no account is open), its icon, label and
// progress ring, and the press actions that talk to the manager. It
// follows every notification of the manager and the application state.
class OfflineControl : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The movie's or the series' key, and for an episode row the episode
    // ({id, season, number, title, extension, image}).
    Q_PROPERTY(QString itemKey READ itemKey WRITE setItemKey NOTIFY inputsChanged)
    Q_PROPERTY(QVariant episode READ episode WRITE setEpisode NOTIFY inputsChanged)
    // "none", or the download's status name.
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(bool accent READ accent NOTIFY changed)
    // Below 0: no ring; 0: a spinning ring; above: the value.
    Q_PROPERTY(double ring READ ring NOTIFY changed)
    Q_PROPERTY(QString downloadId READ downloadId NOTIFY changed)
public:
    explicit OfflineControl(QObject *parent = nullptr);

    QString itemKey() const { return _itemKey; }
    void setItemKey(const QString &key);
    QVariant episode() const { return _episodeMap; }
    void setEpisode(const QVariant &episode);

    QString state() const;
    QString label() const;
    QString icon() const;
    bool accent() const { return _item && _item->st == OfflineStatus::done; }
    double ring() const;
    QString downloadId() const { return _item ? _item->id : QString(); }

    // The download's key: "ep:<id>" for an episode, else the item's key.
    QString key() const;

    // Whether a new download can be queued now (an account is open and the
    // title is in its catalogue).
    Q_INVOKABLE bool canStart() const;
    // Whether any home-network server is saved: then the destination sheet asks.
    Q_INVOKABLE static bool asksDestination();
    Q_INVOKABLE static QString defaultDest();
    Q_INVOKABLE static QString defaultDestFolder();
    // Queues the download to the choice ({serverId, serverName, folder},
    // undefined for this device); answers {ok, message}: the toast to show.
    Q_INVOKABLE QVariantMap enqueue(const QVariant &choice);
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    void _refresh();
    ItemPtr _catalogItem() const;

    QString _itemKey;
    QVariant _episodeMap;
    std::optional<Episode> _episode;
    std::optional<OfflineItem> _item;
    int _position = 1;
};

} // namespace zelvo
