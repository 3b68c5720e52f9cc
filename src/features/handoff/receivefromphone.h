#pragma once

#include "features/handoff/handoffreceiver.h"
#include "l10n/applocalizations.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

namespace zelvo {

// "Get from another device" as its page sees it: the page's own receiver,
// started when the page sets it up and disposed with it (which refuses a
// payload still waiting for an answer), and the texts of its stage in the
// language of the page's localisation. Every property is read anew from
// the receiver. Each interface registers it for its views.
class ReceiveFromPhone : public QObject {
    Q_OBJECT
    // "opening", "waiting", "received", "applying", "done", "failed", "expired".
    Q_PROPERTY(QString stage READ stage NOTIFY changed)
    // The failure's sentence; empty unless failed.
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    // Failed because this device may not receive yet: its button closes the page.
    Q_PROPERTY(bool unbound READ unbound NOTIFY changed)
    Q_PROPERTY(QString link READ link NOTIFY changed)
    // "ABCD-EFGH"; empty without a session.
    Q_PROPERTY(QString code READ code NOTIFY changed)
    // The code's characters one by one for screen readers ("A B C D E F G H").
    Q_PROPERTY(QString spokenCode READ spokenCode NOTIFY changed)
    // The countdown ("9:59"), moved on every second while waiting.
    Q_PROPERTY(QString timeLeft READ timeLeft NOTIFY tick)
    Q_PROPERTY(QString incomingText READ incomingText NOTIFY changed)
    // Empty when the payload carries no account.
    Q_PROPERTY(QString accountNames READ accountNames NOTIFY changed)
public:
    // `l10n` answers the language at every read of a text.
    explicit ReceiveFromPhone(std::function<L10nPtr()> l10n, QObject *parent = nullptr);
    ~ReceiveFromPhone() override;

    QString stage() const;
    QString failureText() const;
    bool unbound() const;
    QString link() const;
    QString code() const;
    QString spokenCode() const;
    QString timeLeft() const;
    QString incomingText() const;
    QString accountNames() const;

    // A start the user asked for (also "New code" and "Try again").
    Q_INVOKABLE void start();
    Q_INVOKABLE void accept();
    Q_INVOKABLE void reject();

    HandoffReceiver &receiver() { return *_rx; }

    // Tests give the page's receiver a clock, a poll interval and a client.
    static inline std::function<HandoffReceiverOptions()> optionsForTest;

Q_SIGNALS:
    void changed();
    void tick();
    // Saved: the page returns to Home.
    void done();

private:
    void _changed();

    std::function<L10nPtr()> _l10n;
    std::unique_ptr<HandoffReceiver> _rx;
    QTimer _ticker;
};

} // namespace zelvo
