#include "ui/adult/adultpin.h"

#include "ui/adult/adultpintexts.h"
#include "core/log.h"
#include "features/adult/adultlock.h"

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
    DialogAnswer(QObject *dialog, std::function<void(const QVariant &)> answer)
        : QObject(dialog)
        , _answer(std::move(answer))
    {
    }

public Q_SLOTS:
    void take(const QVariant &value)
    {
        auto answer = std::move(_answer);
        _answer = nullptr;
        parent()->deleteLater();
        if (answer)
            answer(value);
    }

private:
    std::function<void(const QVariant &)> _answer;
};

std::optional<Section> sectionOf(const QString &name)
{
    if (name == QLatin1String("live"))
        return Section::live;
    if (name == QLatin1String("movie"))
        return Section::movies;
    if (name == QLatin1String("series"))
        return Section::series;
    return std::nullopt;
}

void call(QJSValue done, const QJSValue &value)
{
    if (!done.isCallable())
        return;
    // An exception in the callback comes back as a value: say so.
    const QJSValue result = done.call({value});
    if (result.isError())
        zlog("adult", QStringLiteral("dialog answer failed: %1").arg(result.toString()), LogLevel::warning);
}

QCoro::Task<void> resetAndAnswer(QPointer<AdultLock> lock, QPointer<AdultPin> self, QJSValue done)
{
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
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Zelvo/Adult/%1.qml").arg(file)));
    if (!component.isReady()) {
        zlog("adult", QStringLiteral("dialog %1 failed: %2").arg(file, component.errorString()), LogLevel::warning);
        return false;
    }
    QVariantMap initial = properties;
    initial.insert(QStringLiteral("parent"), QVariant::fromValue(host));
    QObject *dialog = component.createWithInitialProperties(initial, engine->rootContext());
    if (!dialog) {
        zlog("adult", QStringLiteral("dialog %1 failed: %2").arg(file, component.errorString()), LogLevel::warning);
        return false;
    }
    dialog->setParent(host);
    auto *receiver = new DialogAnswer(dialog, std::move(answer));
    const QMetaObject *meta = dialog->metaObject();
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
        call(done, QJSValue(value.typeId() == QMetaType::QString ? value.toString() : QString()));
    });
    if (!shown)
        call(done, QJSValue(QString()));
}

void AdultPin::_askForgot(QQuickItem *anchor, const QJSValue &done)
{
    const QVariantMap plan = forgotPlan();
    const QString kind = plan.value(QStringLiteral("kind")).toString();
    const QJSValue kept(QStringLiteral("kept"));
    bool shown = false;
    if (kind == QLatin1String("recover")) {
        QVariantMap properties = plan;
        properties.remove(QStringLiteral("kind"));
        shown = _show(QStringLiteral("AdultForgotDialog"), anchor, properties, [done](const QVariant &value) {
            call(done, QJSValue(value.toBool() ? QStringLiteral("recovered") : QStringLiteral("kept")));
        });
    } else if (kind == QLatin1String("info")) {
        shown = _show(QStringLiteral("AdultForgotNotice"), anchor, {{QStringLiteral("reset"), false}},
                      [done, kept](const QVariant &) { call(done, kept); });
    } else {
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
    if (!_lock || !_lock->guarding())
        return false;
    const CatalogPtr catalog = _lock->hooks().catalog();
    if (!catalog)
        return false;
    if (const ItemPtr item = catalog->item(itemKey))
        return _lock->guards(*item);
    return catalog->isAdultKey(itemKey);
}

bool AdultPin::guardsCategory(const QString &section, const QString &categoryId) const
{
    const std::optional<Section> parsed = sectionOf(section);
    return _lock && parsed && _lock->guardsCategory(*parsed, categoryId);
}

QString AdultPin::waitText(qint64 remainingMs)
{
    return adultPinWaitText(remainingMs);
}

QStringList AdultPin::newPinErrors(const QString &first, const QString &second)
{
    const bool valid = AdultLock::validPin(first);
    return {valid ? QString() : adultPinText(AdultPinText::badForm),
            valid && first != second ? adultPinText(AdultPinText::mismatch) : QString()};
}

QVariantMap AdultPin::forgotPlan() const
{
    if (!_lock)
        return {{QStringLiteral("kind"), QStringLiteral("info")}};
    const QList<Profile> accounts = _lock->recoveryAccounts();
    if (accounts.isEmpty()) {
        const bool saved = _lock->accountsWithoutPassword();
        return {{QStringLiteral("kind"), saved ? QStringLiteral("info") : QStringLiteral("reset")}};
    }
    bool acceptsLink = false;
    bool withPassword = false;
    for (const Profile &account : accounts) {
        if (account.kind() == ProfileKind::m3u)
            acceptsLink = true;
        else
            withPassword = true;
    }
    const std::optional<Profile> open = _lock->hooks().openAccount();
    QString message;
    if (accounts.size() == 1 && open && accounts.first().id() == open->id()) {
        const Profile &account = accounts.first();
        message = adultPinText(account.kind() == ProfileKind::m3u ? AdultPinText::forgotOpenLink
                                                                   : AdultPinText::forgotOpenPassword)
                      .arg(account.name());
    } else {
        message = adultPinText(acceptsLink ? AdultPinText::forgotManyLink : AdultPinText::forgotManyPassword);
    }
    return {{QStringLiteral("kind"), QStringLiteral("recover")},
            {QStringLiteral("message"), message},
            {QStringLiteral("acceptsLink"), acceptsLink},
            {QStringLiteral("mixedKinds"), acceptsLink && withPassword}};
}

} // namespace zelvo

#include "adultpin.moc"
