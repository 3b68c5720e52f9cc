#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class UserStore;

// What the downloads and privacy sections read and write. "The store" is
// the open account's user-data store, absent without an open account; a
// public list is an open M3U account that cannot have a sync account.
class PrivacySettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString downloadDestLabel READ downloadDestLabel NOTIFY changed)
    Q_PROPERTY(bool hasStore READ hasStore NOTIFY changed)
    Q_PROPERTY(bool publicList READ publicList NOTIFY changed)
    Q_PROPERTY(bool recordHistory READ recordHistory NOTIFY changed)
    // The switch: off without a store and for a public list.
    Q_PROPERTY(bool syncOn READ syncOn NOTIFY changed)
    Q_PROPERTY(bool syncEnabled READ syncEnabled NOTIFY changed)
    Q_PROPERTY(QString syncSubtitle READ syncSubtitle NOTIFY changed)
    // The second line while sync is on; empty otherwise.
    Q_PROPERTY(QString syncStatus READ syncStatus NOTIFY changed)
    Q_PROPERTY(bool crashReporting READ crashReporting NOTIFY changed)
    Q_PROPERTY(bool usageAnalytics READ usageAnalytics NOTIFY changed)
public:
    explicit PrivacySettings(QObject *parent = nullptr);

    QString downloadDestLabel() const;
    bool hasStore() const;
    bool publicList() const;
    bool recordHistory() const;
    bool syncOn() const;
    bool syncEnabled() const;
    QString syncSubtitle() const;
    QString syncStatus() const;
    bool crashReporting() const;
    bool usageAnalytics() const;

    // A choice of the destination sheet: {"serverId", "folder"}.
    Q_INVOKABLE void chooseDownloadDest(const QVariant &choice);
    Q_INVOKABLE void setRecordHistory(bool on);
    // Turning it on also starts a sync.
    Q_INVOKABLE void setSync(bool on);
    Q_INVOKABLE void setCrashReporting(bool on);
    Q_INVOKABLE void setUsageAnalytics(bool on);
    // The store of this moment, to act on after a question.
    Q_INVOKABLE QObject *store() const;
    // Clears the watch history of that store and the home-network resume
    // points; false without a store.
    Q_INVOKABLE bool deleteHistory(QObject *store);
    // Clears the own ratings of that store and sends the wipe.
    Q_INVOKABLE bool deleteRatings(QObject *store);

Q_SIGNALS:
    void changed();
};

} // namespace zelvo
