/*
 * Stands between a page and its HandoffReceiver. Requests from the page go straight to the
 * receiver, whose changes come back as the notifications of the page's properties. Texts are built
 * at each read, so they fit the current stage, payload and language. A ticker moves the countdown
 * between changes.
 */
#include "features/handoff/receivefromphone.h"

#include "features/handoff/handofftexts.h"

#include <QStringList>

namespace zelvo {

// optionsForTest is read once, here, so a test must set it before it creates the page.
ReceiveFromPhone::ReceiveFromPhone(std::function<L10nPtr()> l10n, QObject *parent)
    : QObject(parent)
    , _l10n(std::move(l10n))
    , _rx(std::make_unique<HandoffReceiver>(optionsForTest ? optionsForTest() : HandoffReceiverOptions{}))
{
    connect(_rx.get(), &HandoffReceiver::changed, this, &ReceiveFromPhone::_changed);
    _ticker.setInterval(1000);
    connect(&_ticker, &QTimer::timeout, this, [this] {
        // The ticker runs for the page's whole life; the stage test keeps it quiet outside
        // `waiting`.
        if (_rx->stage() == HandoffStage::waiting)
            Q_EMIT tick();
    });
    _ticker.start();
}

ReceiveFromPhone::~ReceiveFromPhone()
{
    _ticker.stop();
    // The connection is cut before dispose, so nothing the receiver emits on its way out reaches a
    // page that is being destroyed.
    disconnect(_rx.get(), nullptr, this, nullptr);
    _rx->dispose();
}

void ReceiveFromPhone::_changed()
{
    Q_EMIT changed();
    // timeLeft is notified by tick alone, so a new session's time shows at once instead of up to a
    // second later.
    Q_EMIT tick();
    // Emitted last, so bindings have seen the final stage before a handler leaves the page.
    if (_rx->stage() == HandoffStage::done)
        Q_EMIT done();
}

QString ReceiveFromPhone::stage() const
{
    return handoffStageName(_rx->stage());
}

QString ReceiveFromPhone::failureText() const
{
    if (_rx->stage() != HandoffStage::failed || !_rx->failure())
        return {};
    return handoffFailureText(*_l10n(), *_rx->failure());
}

bool ReceiveFromPhone::unbound() const
{
    // An empty optional compares unequal to a value, so a missing failure gives false.
    return _rx->stage() == HandoffStage::failed && _rx->failure() == HandoffFailure::unbound;
}

QString ReceiveFromPhone::link() const
{
    return _rx->link().value_or(QString());
}

QString ReceiveFromPhone::code() const
{
    return _rx->code().value_or(QString());
}

QString ReceiveFromPhone::spokenCode() const
{
    QStringList characters;
    for (const QChar c : code()) {
        if (c != QLatin1Char('-'))
            characters << QString(c);
    }
    return characters.join(QLatin1Char(' '));
}

QString ReceiveFromPhone::timeLeft() const
{
    return handoffClock(_rx->timeLeft());
}

QString ReceiveFromPhone::incomingText() const
{
    return _rx->payload() ? handoffIncomingText(*_l10n(), *_rx->payload()) : QString();
}

QString ReceiveFromPhone::accountNames() const
{
    if (!_rx->payload() || _rx->payload()->accounts.isEmpty())
        return {};
    return handoffAccountNames(*_rx->payload());
}

void ReceiveFromPhone::start()
{
    _rx->start();
}

void ReceiveFromPhone::accept()
{
    _rx->accept(); // the outcome arrives as a change of stage
}

void ReceiveFromPhone::reject()
{
    _rx->reject();
}

} // namespace zelvo
