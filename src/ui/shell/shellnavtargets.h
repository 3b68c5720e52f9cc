#pragma once

#include "data/catalog/catalog.h"
#include "features/follow/followservice.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <utility>

namespace zelvo {

class AppState;
class AdultLock;

// The notification targets as the shell sees them: the follow service's
// pending item and device list, the open account and its catalogue, and
// the adult lock's launch gate, each with its change signal.
//
// An item target reaches QML as {key, profileId, serial} (profileId
// undefined when absent) or null; the serial tells a later tap on an equal
// notification from the one the shell is handling.
class ShellNavTargets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant pendingOpen READ pendingOpen NOTIFY pendingOpenChanged)
    Q_PROPERTY(QString pendingScreen READ pendingScreen NOTIFY pendingScreenChanged)
    Q_PROPERTY(QString openAccountId READ openAccountId NOTIFY accountChanged)
    Q_PROPERTY(bool catalogLoading READ catalogLoading NOTIFY catalogStatusChanged)
    Q_PROPERTY(bool gateRaised READ gateRaised NOTIFY adultChanged)
public:
    explicit ShellNavTargets(QObject *parent = nullptr);

    QVariant pendingOpen() const;
    QString pendingScreen() const;
    QString openAccountId() const;
    bool catalogLoading() const;
    bool gateRaised() const;

    // Clears the pending item only while it is still the one of serial.
    Q_INVOKABLE void clearPendingOpen(int serial);
    Q_INVOKABLE void clearPendingScreen();
    // For the pending item with an open, non-empty catalogue:
    // {ready, key, kind, missing}; ready false when the catalogue is empty
    // or no account is open (then nothing can be told yet).
    Q_INVOKABLE QVariantMap resolvePending() const;

    // The catalogue's item of the target and whether it is missing:
    // (none, false) for an empty catalogue, (none, true) when the target
    // belongs to another account, else (the item or none, no item).
    static std::pair<ItemPtr, bool> pendingTarget(const CatalogPtr &catalog, const FollowTarget &target,
                                                  const std::optional<QString> &accountId);

Q_SIGNALS:
    void pendingOpenChanged();
    void pendingScreenChanged();
    void accountChanged();
    void catalogChanged();
    void catalogStatusChanged();
    void adultChanged();

private:
    void _trackOpen();

    QPointer<FollowService> _follow;
    FollowTargetPtr _seen;
    int _serial = 0;
};

} // namespace zelvo
