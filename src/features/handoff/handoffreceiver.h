#pragma once

#include "features/handoff/handoffapply.h"
#include "features/handoff/handoffclient.h"
#include "features/handoff/handoffcrypto.h"
#include "features/handoff/handoffpayload.h"
#include "features/handoff/handoffstage.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class DeviceIdentity;

struct HandoffReceiverOptions {
    using Clock = std::function<QDateTime()>;
    using Apply = std::function<QCoro::Task<HandoffApplied>(HandoffPayload payload)>;

    // None: one from handoffClientFactory with its defaults.
    std::shared_ptr<HandoffClient> client;
    std::chrono::milliseconds pollInterval{2000};
    // Codes renewed without a word before the receiver gives up.
    int renewals = 2;
    // None: the system time.
    Clock clock;
    // None: applyHandoff opening the active account.
    Apply apply;
    // None: the process-wide identity.
    DeviceIdentity *identity = nullptr;
};

// The receiving side of one handoff: a fresh key pair and relay session,
// the code and link a screen shows, a single-flight poll until an envelope
// arrives, then the user's answer. A code that runs out is renewed
// silently `renewals` times before the stage is `expired`. A generation
// counter, raised by every start and by dispose, makes older steps drop
// their results; an envelope that arrives for an older start is refused
// at the relay. Lives as long as its screen.
class HandoffReceiver : public QObject {
    Q_OBJECT
public:
    explicit HandoffReceiver(HandoffReceiverOptions options = {}, QObject *parent = nullptr);
    // Disposes.
    ~HandoffReceiver() override;

    // A new session; userAsked restarts the count of silent renewals.
    void start(bool userAsked = true);
    // Only in `received`: applies, acknowledges and ends in `done`; none
    // (and a refusing acknowledgement, stage `failed`) when applying fails,
    // none at once in any other stage.
    QCoro::Task<std::optional<HandoffApplied>> accept();
    // Only in `received`: refuses at the relay and starts a new session.
    void reject();
    // Refuses a payload still waiting for an answer; nothing is notified
    // or changed by any running step afterwards.
    void dispose();

    HandoffStage stage() const { return _stage; }
    const std::optional<HandoffFailure> &failure() const { return _failure; }
    const std::optional<HandoffSession> &session() const { return _session; }
    const std::optional<QString> &link() const { return _link; }
    const std::optional<QDateTime> &expiresAt() const { return _expiresAt; }
    const std::optional<HandoffPayload> &payload() const { return _payload; }
    bool applied() const { return _applied.has_value(); }
    int renewals() const { return _renewals; }
    // The session's code in groups of four; none without a session.
    std::optional<QString> code() const;
    // Until the code runs out; zero without one or once it has.
    std::chrono::milliseconds timeLeft() const;

    static HandoffFailure failureOf(HandoffError error);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> _start(int generation);
    QCoro::Task<void> _poll(int generation);
    void _open(const QString &envelope);
    void _expired(int generation);
    void _fail(int generation, HandoffFailure failure);
    void _set(HandoffStage stage, std::optional<HandoffFailure> failure = std::nullopt);
    void _ack(const HandoffSession &session, int accountCount, bool ok);
    void _stopPolling();
    DeviceIdentity &_identity() const;
    QDateTime _now() const;

    HandoffReceiverOptions _options;
    std::shared_ptr<HandoffClient> _client;
    HandoffStage _stage = HandoffStage::opening;
    std::optional<HandoffFailure> _failure;
    std::optional<HandoffSession> _session;
    std::optional<QString> _link;
    std::optional<QDateTime> _expiresAt;
    std::optional<HandoffPayload> _payload;
    std::optional<HandoffApplied> _applied;
    std::optional<HandoffKeyPair> _keyPair;
    QTimer _pollTimer;
    bool _pollInFlight = false;
    int _renewals = 0;
    int _generation = 0;
    bool _disposed = false;
};

} // namespace zelvo
