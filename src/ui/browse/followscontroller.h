#pragma once

#include "ui/browse/browsestate.h"

#include <QCborArray>
#include <QCborMap>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace zelvo {

class AppLocalizations;

// The Following page's rows: the followed series of the open account and
// its reminders still to come. Unfollowing and removing go through the
// follow service, whose change of the store rebuilds the page.
class FollowsController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool hasStore READ hasStore NOTIFY changed)
    // {id, key, title, subtitle, opens}
    Q_PROPERTY(QVariantList series READ series NOTIFY changed)
    // {id, title, subtitle}
    Q_PROPERTY(QVariantList reminders READ reminders NOTIFY changed)
    Q_PROPERTY(QString seriesHeader READ seriesHeader CONSTANT)
    Q_PROPERTY(QString remindersHeader READ remindersHeader CONSTANT)
public:
    // Epoch milliseconds; tests put in their own.
    using Clock = std::function<qint64()>;

    explicit FollowsController(QObject *parent = nullptr);
    FollowsController(BrowseInputs inputs, Clock clock, QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    bool hasStore() const;
    const QVariantList &series() const { return _series; }
    const QVariantList &reminders() const { return _reminders; }
    QString seriesHeader() const;
    QString remindersHeader() const;

    Q_INVOKABLE void unfollow(qint64 seriesId);
    Q_INVOKABLE void removeReminder(qint64 notificationId);
    Q_INVOKABLE void recompute();

    // Shown: adult content on and unlocked, or a key that is not adult.
    static bool shown(const Catalog &catalog, const AdultLock *lock, const QString &key);
    // The series rows of the followed-series map, in its order.
    static QVariantList seriesRows(const QCborMap &followed, const Catalog &catalog, const AdultLock *lock,
                                   const AppLocalizations &l);
    // The reminders starting after now, earliest first.
    static QVariantList reminderRows(const QCborArray &reminders, qint64 now, const Catalog &catalog,
                                     const AdultLock *lock, const AppLocalizations &l);
    // The section headers, upper-cased by the language's rule.
    static QString seriesHeaderFor(const AppLocalizations &l);
    static QString remindersHeaderFor(const AppLocalizations &l);
    // "M/d h:mm a" in English, "dd.MM HH:mm" in Turkish, local time.
    static QString startText(const AppLocalizations &l, qint64 startMs);

Q_SIGNALS:
    void changed();

private:
    BrowseInputs _in;
    Clock _clock;
    QVariantList _series, _reminders;
};

} // namespace zelvo
