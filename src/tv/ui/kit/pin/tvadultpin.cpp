#include "tv/ui/kit/pin/tvadultpin.h"

#include "core/log.h"
#include "features/adult/adultlock.h"
#include "features/adult/adultpinrules.h"
#include "features/adult/adultpintexts.h"
#include "l10n/applocalizationsdelegate.h"
#include "tv/ui/kit/dialogs/tvdialogs.h"
#include "tv/ui/kit/dialogs/tvmessenger.h"
#include "tv/ui/kit/pin/tvpinpadstate.h"

#include <QQmlEngine>
#include <exception>

namespace zelvo {

namespace {

QString pick(const char16_t *english, const char16_t *turkish)
{
    return AppLocalizationsDelegate::active()->pick(QString::fromUtf16(english), QString::fromUtf16(turkish));
}

const QString kPadDialog = QStringLiteral("TvPinPadDialog");

// A pad state for a dialog: the dialog's QML holds it while it is open and
// the engine collects it after; dispose() drops what comes later.
TvPinPadState *newPad(bool checksStoredPin)
{
    auto *state = new TvPinPadState;
    QQmlEngine::setObjectOwnership(state, QQmlEngine::JavaScriptOwnership);
    state->setChecksStoredPin(checksStoredPin);
    return state;
}

QVariantMap padProperties(const QString &title, const QString &message, TvPinPadState *state)
{
    return {{QStringLiteral("heading"), title},
            {QStringLiteral("message"), message},
            {QStringLiteral("padState"), QVariant::fromValue<QObject *>(state)}};
}

// Shows the pad and answers what it closed with: a text, or none.
QCoro::Task<std::optional<QString>> showPad(QPointer<QQuickItem> context, QString title, QString message,
                                            QPointer<TvPinPadState> state)
{
    const QVariant result = co_await TvDialogs::show(context, kPadDialog, padProperties(title, message, state));
    if (state)
        state->dispose();
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<std::optional<QString>> acceptAny(QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> sameAs(QString first, QString pin)
{
    if (pin == first)
        co_return std::nullopt;
    co_return adultPinText(AdultPinText::mismatch);
}

QCoro::Task<bool> askIf(QPointer<QQuickItem> context, bool guarded)
{
    if (!guarded)
        co_return true;
    const bool passed = co_await tvAskAdultPin(context, adultPinText(AdultPinText::adultPrompt), true);
    co_return passed;
}

QCoro::Task<TvForgot> resetWithoutAccounts(QPointer<AdultLock> lock)
{
    bool removed = false;
    try {
        if (lock) {
            const bool done = co_await lock->resetWithoutAccounts();
            removed = done;
        }
    } catch (const std::exception &e) {
        zlog("adult", QStringLiteral("PIN reset failed: %1").arg(QString::fromUtf8(e.what())), LogLevel::warning);
    }
    co_return removed ? TvForgot::reset : TvForgot::kept;
}

void call(const QJSValue &done, const QJSValue &value)
{
    if (!done.isCallable())
        return;
    const QJSValue result = QJSValue(done).call({value});
    if (result.isError())
        zlog("adult", QStringLiteral("PIN answer failed: %1").arg(result.toString()), LogLevel::warning);
}

// Hands a prompt's answer to a QML callback, unless the singleton (and with
// it the engine that made the callback) is gone.
template <typename T, typename Convert>
QCoro::Task<void> answer(QPointer<TvAdultPin> self, QCoro::Task<T> task, QJSValue done, Convert convert)
{
    const T value = co_await task;
    if (self)
        call(done, convert(value));
}

QJSValue boolValue(bool passed)
{
    return QJSValue(passed);
}

} // namespace

QCoro::Task<std::optional<QString>> tvCheckAdultPin(QPointer<AdultLock> lock, QString pin, bool unlock)
{
    PinCheck outcome = PinCheck::wrong;
    try {
        if (lock)
            outcome = co_await lock->check(pin, unlock);
    } catch (const std::exception &e) {
        zlog("adult", QStringLiteral("PIN check failed: %1").arg(QString::fromUtf8(e.what())), LogLevel::warning);
    }
    if (outcome == PinCheck::ok)
        co_return std::nullopt;
    if (outcome == PinCheck::wrong)
        co_return adultPinText(AdultPinText::wrongPin);
    const std::optional<qint64> left = lock ? lock->waitLeft() : std::nullopt;
    co_return adultPinWaitText(left.value_or(AdultLock::kWaitMs));
}

void tvShowPinRemoved()
{
    TvMessenger::instance().show(pick(u"PIN removed", u"PIN kaldırıldı"), 2000);
}

QCoro::Task<bool> tvAskAdultPin(QQuickItem *context, QString message, bool unlock)
{
    QPointer<QQuickItem> anchor(context);
    if (!AdultLock::instance().hasPin())
        co_return true;
    TvPinPadState *state = newPad(true);
    state->checkStoredPin(unlock);
    const std::optional<QString> result = co_await showPad(anchor, QStringLiteral("PIN"), message, state);
    if (!result)
        co_return false;
    // The empty text: "Forgot PIN" removed the PIN with an account's secret.
    if (result->isEmpty())
        tvShowPinRemoved();
    co_return true;
}

QCoro::Task<bool> tvAdultGate(QQuickItem *context, const CatalogItem &item)
{
    return askIf(context, AdultLock::instance().guards(item));
}

QCoro::Task<bool> tvAdultCategoryGate(QQuickItem *context, Section section, const QString &categoryId)
{
    return askIf(context, AdultLock::instance().guardsCategory(section, categoryId));
}

QCoro::Task<std::optional<QString>> tvAskNewAdultPin(QQuickItem *context)
{
    QPointer<QQuickItem> anchor(context);
    const QString title = pick(u"New PIN", u"Yeni PIN");
    TvPinPadState *first = newPad(false);
    first->onPin = acceptAny;
    const std::optional<QString> pin =
        co_await showPad(anchor, title, pick(u"Enter a new 4- or 5-digit PIN.", u"4 veya 5 haneli yeni PIN'i girin."),
                         first);
    if (!pin || !anchor)
        co_return std::nullopt;
    TvPinPadState *again = newPad(false);
    again->onPin = [first = *pin](QString typed) { return sameAs(first, std::move(typed)); };
    const std::optional<QString> confirmed =
        co_await showPad(anchor, title, pick(u"Enter the new PIN once more.", u"Yeni PIN'i bir kez daha girin."),
                         again);
    co_return confirmed;
}

QCoro::Task<TvForgot> tvForgot(QQuickItem *context)
{
    QPointer<QQuickItem> anchor(context);
    QPointer<AdultLock> lock(&AdultLock::instance());
    const ForgotPinPlan plan = forgotPinPlan(lock);
    switch (plan.kind) {
    case ForgotPinPlan::Kind::recover: {
        const QVariantMap properties{{QStringLiteral("message"), plan.message},
                                     {QStringLiteral("acceptsLink"), plan.acceptsLink},
                                     {QStringLiteral("mixedKinds"), plan.mixedKinds}};
        const QVariant removed = co_await TvDialogs::show(anchor, QStringLiteral("TvForgotDialog"), properties);
        co_return removed.toBool() ? TvForgot::recovered : TvForgot::kept;
    }
    case ForgotPinPlan::Kind::info: {
        const QVariantMap properties{{QStringLiteral("reset"), false}};
        co_await TvDialogs::show(anchor, QStringLiteral("TvForgotNoticeDialog"), properties);
        co_return TvForgot::kept;
    }
    case ForgotPinPlan::Kind::reset: {
        const QVariantMap properties{{QStringLiteral("reset"), true}};
        const QVariant remove = co_await TvDialogs::show(anchor, QStringLiteral("TvForgotNoticeDialog"), properties);
        if (!remove.toBool())
            co_return TvForgot::kept;
        const TvForgot outcome = co_await resetWithoutAccounts(lock);
        co_return outcome;
    }
    }
    co_return TvForgot::kept;
}

TvAdultPin::TvAdultPin(QObject *parent)
    : QObject(parent)
    , _lock(&AdultLock::instance())
{
    connect(_lock, &AdultLock::changed, this, &TvAdultPin::changed);
}

bool TvAdultPin::hasPin() const
{
    return _lock && _lock->hasPin();
}

QString TvAdultPin::adultPrompt()
{
    return adultPinText(AdultPinText::adultPrompt);
}

void TvAdultPin::askAdultPin(QQuickItem *anchor, const QString &message, const QJSValue &unlock,
                             const QJSValue &done)
{
    const bool unlocking = unlock.isUndefined() || unlock.toBool();
    answer(this, tvAskAdultPin(anchor, message, unlocking), done, boolValue);
}

void TvAdultPin::adultGate(QQuickItem *anchor, const QString &itemKey, const QJSValue &done)
{
    answer(this, askIf(anchor, pinGuardsItem(_lock, itemKey)), done, boolValue);
}

void TvAdultPin::adultCategoryGate(QQuickItem *anchor, const QString &section, const QString &categoryId,
                                   const QJSValue &done)
{
    answer(this, askIf(anchor, pinGuardsCategory(_lock, section, categoryId)), done, boolValue);
}

void TvAdultPin::askNewAdultPin(QQuickItem *anchor, const QJSValue &done)
{
    answer(this, tvAskNewAdultPin(anchor), done, [](const std::optional<QString> &pin) {
        return pin ? QJSValue(*pin) : QJSValue(QJSValue::UndefinedValue);
    });
}

void TvAdultPin::forgot(QQuickItem *anchor, const QJSValue &done)
{
    answer(this, tvForgot(anchor), done, [](TvForgot outcome) {
        switch (outcome) {
        case TvForgot::recovered:
            return QJSValue(QStringLiteral("recovered"));
        case TvForgot::reset:
            return QJSValue(QStringLiteral("reset"));
        case TvForgot::kept:
            break;
        }
        return QJSValue(QStringLiteral("kept"));
    });
}

} // namespace zelvo
