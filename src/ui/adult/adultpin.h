#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include <QQuickItem>

namespace zelvo {

class AdultLock;

// The adult PIN dialogs as views call them. anchor is any item of the
// window to show a dialog in; every answer arrives once through done. The
// decisions stay with the adult lock and its PIN rules (adultpinrules.h):
// these only ask, and turn their answers into dialogs.
class AdultPin : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)
    Q_PROPERTY(QString adultPrompt READ adultPrompt CONSTANT)
public:
    explicit AdultPin(QObject *parent = nullptr); // the process-wide lock
    AdultPin(AdultLock *lock, QObject *parent);

    bool hasPin() const;
    static QString adultPrompt();

    // done(bool): true when the PIN passed, at once and without a dialog
    // when no PIN is set. unlock (undefined: true) also opens adult content
    // for the run; callers that only confirm an action pass false.
    Q_INVOKABLE void askAdultPin(QQuickItem *anchor, const QString &prompt, const QJSValue &unlock,
                                 const QJSValue &done);
    // itemKey like "movie:12", looked up in the open catalogue; asks only
    // when the lock guards the item.
    Q_INVOKABLE void adultGate(QQuickItem *anchor, const QString &itemKey, const QJSValue &done);
    // section "live", "movie" or "series".
    Q_INVOKABLE void adultCategoryGate(QQuickItem *anchor, const QString &section, const QString &categoryId,
                                       const QJSValue &done);
    // done(pin): a new PIN typed twice alike, "" when cancelled. Not stored.
    Q_INVOKABLE void askNewAdultPin(QQuickItem *anchor, const QJSValue &done);
    // done(outcome): "recovered" (an account's secret removed the PIN),
    // "reset" (no account saved: PIN removed, adult content hidden) or
    // "kept" (nothing changed). The PIN dialog's "Forgot PIN".
    Q_INVOKABLE void _askForgot(QQuickItem *anchor, const QJSValue &done);

    Q_INVOKABLE bool guardsItem(const QString &itemKey) const;
    Q_INVOKABLE bool guardsCategory(const QString &section, const QString &categoryId) const;
    Q_INVOKABLE static QString waitText(qint64 remainingMs);
    // The errors of the two fields of the new-PIN dialog; both empty when
    // the first text is a valid PIN and the second repeats it.
    Q_INVOKABLE static QStringList newPinErrors(const QString &first, const QString &second);

Q_SIGNALS:
    void changed();

private:
    using Answer = std::function<void(const QVariant &)>;
    // Creates the dialog of the file in the anchor's window; answer gets
    // what it closed with (undefined when dismissed), then it goes.
    bool _show(const QString &file, QQuickItem *anchor, const QVariantMap &properties, Answer answer);
    void _reset(QJSValue done);

    QPointer<AdultLock> _lock;
};

} // namespace zelvo
