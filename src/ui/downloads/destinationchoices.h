#pragma once

#include "data/servers/conndestination.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// What the destination sheet offers, read from the manager once when the
// sheet opens: the saved servers that take uploads, the others (shown
// disabled) and the server selected at first.
class DestinationChoices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Writable servers as {id, name, subtitle}, then the others as
    // {id: "", name, subtitle, dlna}; in the store's order.
    Q_PROPERTY(QVariantList servers READ servers NOTIFY loaded)
    Q_PROPERTY(bool hasWritable READ hasWritable NOTIFY loaded)
    Q_PROPERTY(bool hasAny READ hasAny NOTIFY loaded)
    // The preselected server's id when it is writable, else "" (this device).
    Q_PROPERTY(QString initial READ initial NOTIFY loaded)
public:
    explicit DestinationChoices(QObject *parent = nullptr);

    // preselected: the stored default server id ("" for this device).
    Q_INVOKABLE void load(const QString &preselected);
    void loadFrom(const QList<ConnDestination> &writable, const QList<QPair<bool, QString>> &others,
                  const QString &preselected);

    // {serverId, serverName, folder}: serverId "" (and folder "") for this
    // device, else the selected server's and the trimmed folder text.
    Q_INVOKABLE QVariantMap answer(const QString &selected, const QString &folder) const;

    QVariantList servers() const { return _servers; }
    bool hasWritable() const { return _writable > 0; }
    bool hasAny() const { return !_servers.isEmpty(); }
    QString initial() const { return _initial; }

Q_SIGNALS:
    void loaded();

private:
    QVariantList _servers;
    int _writable = 0;
    QString _initial;
};

} // namespace zelvo
