#pragma once

#include "data/servers/conndestination.h"

#include <QList>
#include <QCoroTask>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace zelvo {

// What the destination sheet offers, read from the manager once when the
// sheet opens: the saved servers that take uploads, the others (shown
// disabled) and the server selected at first. With the manager's write
// check, each server that takes uploads is tried while the sheet shows: a
// sign-in that may not write (or is refused) is blocked with the reason,
// one out of reach is marked.
class DestinationChoices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Writable servers as {id, name, subtitle, blocked}, then the others as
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
    // Whether the server of that id may be chosen ("" for this device: yes).
    Q_INVOKABLE bool offers(const QString &id) const;
    // A check's answer for a server: none, it may write; else the failure.
    void checked(const QString &id, const std::optional<QString> &problem);

    QVariantList servers() const { return _servers; }
    bool hasWritable() const { return _writable > 0; }
    bool hasAny() const { return !_servers.isEmpty(); }
    QString initial() const { return _initial; }

Q_SIGNALS:
    void loaded();

private:
    static QCoro::Task<void> _check(QPointer<DestinationChoices> self, quint64 generation, ConnDestination destination);

    QVariantList _servers;
    quint64 _generation = 0;
    int _writable = 0;
    QString _initial;
};

} // namespace zelvo
