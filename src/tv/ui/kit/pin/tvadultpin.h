#pragma once

#include "data/catalog/catalog.h"

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace zelvo {

class AdultLock;

// The television's adult PIN prompts, over the process-wide adult lock. The
// context is any item of the window that shows the dialogs; the rules stay
// with the lock and its PIN rules (adultpinrules.h).

// The outcome of "Forgot PIN".
enum class TvForgot {
    kept,      // nothing changed
    recovered, // an account's password or link removed the PIN
    reset,     // no account is saved: the PIN was removed, adult content hidden
};

// The stored-PIN check behind the pads: none when the PIN is right, else
// "Wrong PIN" or the wait text.
QCoro::Task<std::optional<QString>> tvCheckAdultPin(QPointer<AdultLock> lock, QString pin, bool unlock);

// True at once without a PIN; else the PIN pad: true when the PIN passed
// (or was removed through an account, which a 2 s "PIN removed" tells),
// false when the pad closed without one.
QCoro::Task<bool> tvAskAdultPin(QQuickItem *context, QString message, bool unlock = true);
// Ask only when the lock guards the item or the category.
QCoro::Task<bool> tvAdultGate(QQuickItem *context, const CatalogItem &item);
QCoro::Task<bool> tvAdultCategoryGate(QQuickItem *context, Section section, const QString &categoryId);
// A new PIN typed twice alike, none when cancelled. Not stored.
QCoro::Task<std::optional<QString>> tvAskNewAdultPin(QQuickItem *context);
// The forgot-PIN flow: an account's secret, the reset offer when no
// account is saved, or the note that no account has a secret.
QCoro::Task<TvForgot> tvForgot(QQuickItem *context);

// "PIN removed" in the message bar for 2 s.
void tvShowPinRemoved();

// The prompts for QML (singleton TvAdultPin); every answer comes once
// through done.
class TvAdultPin : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)
    Q_PROPERTY(QString adultPrompt READ adultPrompt CONSTANT)
public:
    explicit TvAdultPin(QObject *parent = nullptr);

    bool hasPin() const;
    static QString adultPrompt();

    // done(bool); unlock undefined means true.
    Q_INVOKABLE void askAdultPin(QQuickItem *anchor, const QString &message, const QJSValue &unlock,
                                 const QJSValue &done);
    // itemKey like "movie:12", looked up in the open catalogue.
    Q_INVOKABLE void adultGate(QQuickItem *anchor, const QString &itemKey, const QJSValue &done);
    // section "live", "movie" or "series".
    Q_INVOKABLE void adultCategoryGate(QQuickItem *anchor, const QString &section, const QString &categoryId,
                                       const QJSValue &done);
    // done(pin), undefined when cancelled.
    Q_INVOKABLE void askNewAdultPin(QQuickItem *anchor, const QJSValue &done);
    // done("kept" | "recovered" | "reset").
    Q_INVOKABLE void forgot(QQuickItem *anchor, const QJSValue &done);

Q_SIGNALS:
    void changed();

private:
    QPointer<AdultLock> _lock;
};

} // namespace zelvo
