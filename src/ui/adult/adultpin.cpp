/*
 * Puts the adult PIN dialogs on screen for QML and brings their answers back to a JavaScript
 * callback. A gate first asks the PIN rules whether the item or category is guarded, and an
 * unguarded one is answered with true at once. Otherwise _show creates the dialog from its QML
 * file and ties its answered signal to a DialogAnswer, whose stored function converts the value
 * and calls done. When no dialog can be shown, the asking method itself answers with the refusing
 * value.
 */
#include "ui/adult/adultpin.h"

#include "core/log.h"
#include "features/adult/adultlock.h"
#include "features/adult/adultpinrules.h"
#include "features/adult/adultpintexts.h"

#include <QCoroTask>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <exception>

namespace zelvo {

namespace {

// Takes a dialog's answered(var) signal to C++ and lets the dialog go.
class DialogAnswer : public QObject {
    Q_OBJECT
public:
    // As a child of the dialog the receiver goes with it, and take reaches the dialog through
    // parent().
    DialogAnswer(QObject *dialog, std::function<void(const QVariant &)> answer)
        : QObject(dialog)
        , _answer(std::move(answer))
    {
    }

public Q_SLOTS:
    void take(const QVariant &value)
    {
        // The function is moved out and the member cleared before it runs, so a second answered
        // signal finds nothing to call and done hears one answer per dialog.
        auto answer = std::move(_answer);
        _answer = nullptr;
        // Deletion waits for the event loop because this runs inside the dialog's own signal, and
        // deleting the dialog here would destroy this receiver as well.
        parent()->deleteLater();
        if (answer)
            answer(value);
    }

private:
    std::function<void(const QVariant &)> _answer;
};

void call(QJSValue done, const QJSValue &value)
{
    if (!done.isCallable())
        return;
    // An exception in the callback comes back as a value: say so.
    const QJSValue result = done.call({value});
    if (result.isError())
        zlog("adult", QStringLiteral("dialog answer failed: %1").arg(result.toString()), LogLevel::warning);
}

// The task starts running as soon as it is called, so lock is used while the null check in _reset
// still holds. The arguments are copies, as the coroutine can outlast its caller.
QCoro::Task<void> resetAndAnswer(QPointer<AdultLock> lock, QPointer<AdultPin> self, QJSValue done)
{
    // Stays false when the reset throws, so that failure is reported as "kept".
    bool removed = false;
    try {
        removed = co_await lock->resetWithoutAccounts();
    } catch (const std::exception &e) {
        zlog("adult", QStringLiteral("PIN reset failed: %1").arg(QString::fromUtf8(e.what())), LogLevel::warning);
    }
    // The engine that made the callback goes with this singleton.
    if (self)
        call(done, QJSValue(removed ? QStringLiteral("reset") : QStringLiteral("kept")));
}

} // namespace

AdultPin::AdultPin(QObject *parent)
    : AdultPin(&AdultLock::instance(), parent)
{
}

AdultPin::AdultPin(AdultLock *lock, QObject *parent)
    : QObject(parent)
    , _lock(lock)
{
    if (lock)
        connect(lock, &AdultLock::changed, this, &AdultPin::changed);
}

bool AdultPin::hasPin() const
{
    return _lock && _lock->hasPin();
}

QString AdultPin::adultPrompt()
{
    return adultPinText(AdultPinText::adultPrompt);
}

// True means the dialog is up and answer is tied to its closing; false means answer was dropped
// uncalled and the caller has to answer done itself.
bool AdultPin::_show(const QString &file, QQuickItem *anchor, const QVariantMap &properties, Answer answer)
{
    QQmlEngine *engine = anchor ? qmlEngine(anchor) : nullptr;
    if (!engine)
        engine = qmlEngine(this);
    if (!anchor || !engine)
        return false;
    // The dialog lives in the window, not in the anchor: one opened from the
    // gate page outlives the page when the gate goes down.
    QQuickItem *host = anchor->window() ? anchor->window()->contentItem() : anchor;
    // Files in qrc load at once, so a component that isn't ready is taken as failed, not waited
    // for. With file "AdultPinPopup" the path ends in Adult/AdultPinPopup.qml.
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvo/Adult/%1.qml").arg(file)));
    if (!component.isReady()) {
        zlog("adult", QStringLiteral("dialog %1 failed: %2").arg(file, component.errorString()), LogLevel::warning);
        return false;
    }
    QVariantMap initial = properties;
    // This property places the dialog visually; the setParent call further down is separate and
    // gives ownership, so the dialog goes with its host.
    initial.insert(QStringLiteral("parent"), QVariant::fromValue(host));
    QObject *dialog = component.createWithInitialProperties(initial, engine->rootContext());
    if (!dialog) {
        zlog("adult", QStringLiteral("dialog %1 failed: %2").arg(file, component.errorString()), LogLevel::warning);
        return false;
    }
    dialog->setParent(host);
    auto *receiver = new DialogAnswer(dialog, std::move(answer));
    const QMetaObject *meta = dialog->metaObject();
    // The dialog's type exists only in QML, so the signal is looked up by name at run time. A
    // dialog file must declare answered with one var, which the meta-object lists as QVariant;
    // with another signature no connection is made.
    const QMetaMethod signal = meta->method(meta->indexOfSignal("answered(QVariant)"));
    const QMetaMethod slot = receiver->metaObject()->method(receiver->metaObject()->indexOfSlot("take(QVariant)"));
    connect(dialog, signal, receiver, slot);
    return true;
}

void AdultPin::askAdultPin(QQuickItem *anchor, const QString &prompt, const QJSValue &unlock, const QJSValue &done)
{
    if (!hasPin()) {
        call(done, QJSValue(true));
        return;
    }
    // toBool alone would read undefined as false, so an unlock that was left out is tested first
    // and counts as true.
    const bool unlocking = unlock.isUndefined() || unlock.toBool();
    const bool shown = _show(QStringLiteral("AdultPinPopup"), anchor,
                             {{QStringLiteral("prompt"), prompt}, {QStringLiteral("unlock"), unlocking}},
                             [done](const QVariant &value) { call(done, QJSValue(value.toBool())); });
    if (!shown)
        call(done, QJSValue(false));
}

void AdultPin::adultGate(QQuickItem *anchor, const QString &itemKey, const QJSValue &done)
{
    if (!guardsItem(itemKey)) {
        call(done, QJSValue(true));
        return;
    }
    askAdultPin(anchor, adultPrompt(), QJSValue(true), done);
}

void AdultPin::adultCategoryGate(QQuickItem *anchor, const QString &section, const QString &categoryId,
                                 const QJSValue &done)
{
    if (!guardsCategory(section, categoryId)) {
        call(done, QJSValue(true));
        return;
    }
    askAdultPin(anchor, adultPrompt(), QJSValue(true), done);
}

void AdultPin::askNewAdultPin(QQuickItem *anchor, const QJSValue &done)
{
    const bool shown = _show(QStringLiteral("AdultNewPinDialog"), anchor, {}, [done](const QVariant &value) {
        // Only a string counts as a PIN: a dismissed dialog gives undefined, and toString would
        // turn a bool or number into text.
        call(done, QJSValue(value.typeId() == QMetaType::QString ? value.toString() : QString()));
    });
    if (!shown)
        call(done, QJSValue(QString()));
}

void AdultPin::_askForgot(QQuickItem *anchor, const QJSValue &done)
{
    // The plan picks one of three dialogs: a recovery, a notice that can only end in "kept", or a
    // notice that offers the reset.
    const ForgotPinPlan plan = forgotPinPlan(_lock);
    const QJSValue kept(QStringLiteral("kept"));
    bool shown = false;
    if (plan.kind == ForgotPinPlan::Kind::recover) {
        const QVariantMap properties{{QStringLiteral("message"), plan.message},
                                     {QStringLiteral("acceptsLink"), plan.acceptsLink},
                                     {QStringLiteral("mixedKinds"), plan.mixedKinds}};
        shown = _show(QStringLiteral("AdultForgotDialog"), anchor, properties, [done](const QVariant &value) {
            call(done, QJSValue(value.toBool() ? QStringLiteral("recovered") : QStringLiteral("kept")));
        });
    } else if (plan.kind == ForgotPinPlan::Kind::info) {
        shown = _show(QStringLiteral("AdultForgotNotice"), anchor, {{QStringLiteral("reset"), false}},
                      [done, kept](const QVariant &) { call(done, kept); });
    } else {
        // The dialog belongs to the window, so this object may be gone when it is answered; the
        // outcome is then "kept" and no reset starts.
        QPointer<AdultPin> self(this);
        shown = _show(QStringLiteral("AdultForgotNotice"), anchor, {{QStringLiteral("reset"), true}},
                      [self, done, kept](const QVariant &value) {
                          if (!value.toBool() || !self)
                              call(done, kept);
                          else
                              self->_reset(done);
                      });
    }
    if (!shown)
        call(done, kept);
}

void AdultPin::_reset(QJSValue done)
{
    if (!_lock) {
        call(done, QJSValue(QStringLiteral("kept")));
        return;
    }
    resetAndAnswer(_lock, this, std::move(done));
}

bool AdultPin::guardsItem(const QString &itemKey) const
{
    return pinGuardsItem(_lock, itemKey);
}

bool AdultPin::guardsCategory(const QString &section, const QString &categoryId) const
{
    return pinGuardsCategory(_lock, section, categoryId);
}

QString AdultPin::waitText(qint64 remainingMs)
{
    return adultPinWaitText(remainingMs);
}

QStringList AdultPin::newPinErrors(const QString &first, const QString &second)
{
    // Without the namespace the name would resolve to this member, which would call itself without
    // end.
    return zelvo::newPinErrors(first, second);
}

} // namespace zelvo

#include "adultpin.moc"
