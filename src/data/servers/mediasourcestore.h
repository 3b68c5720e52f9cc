#pragma once

#include "data/servers/mediaconnection.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <optional>

namespace zelvo {

// The saved home-network servers, in saved order. The store that reads
// them from secure storage ("servers_v1") lives with the home-network
// sources; until it is installed this one loads an empty list.
class MediaSourceStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Reads the saved list (an absent key or any error gives an empty
    // list), marks the store loaded and notifies.
    virtual QCoro::Task<void> load();
    bool loaded() const { return _loaded; }
    const QList<MediaConnection> &servers() const { return _servers; }
    std::optional<MediaConnection> byId(const QString &id) const;
    // The saved password of a connection, or none.
    virtual QCoro::Task<std::optional<QString>> password(const MediaConnection &connection);

Q_SIGNALS:
    void changed();

protected:
    void _adopt(QList<MediaConnection> servers);

private:
    QList<MediaConnection> _servers;
    bool _loaded = false;
};

} // namespace zelvo
