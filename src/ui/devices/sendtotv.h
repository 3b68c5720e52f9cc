#pragma once

#include "features/handoff/handoffclient.h"
#include "features/handoff/handoffpayload.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace zelvo {

class AppLocalizations;

// The 8-character codes receivers show under their QR code.
class HandoffCode {
public:
    // A code is exactly 8 characters of it (no I, O, 0 or 1).
    static constexpr QLatin1StringView kAlphabet{"ABCDEFGHJKLMNPQRSTUVWXYZ23456789"};
};

// The sending side of a handoff: the code is looked up at the relay, the
// user ticks what to send, the payload is sealed to the waiting
// receiver's key and posted, and the relay's status is followed every 2 s
// until the receiver took or refused it. Every answer that arrives after a
// newer action (or after the page went) is dropped by the generation.
class SendToTv : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "connect", "loading", "form", "sending", "sent", "received", "failed".
    Q_PROPERTY(QString step READ step NOTIFY changed)
    // The code field's text, formatted "XXXX-XXXX".
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    // Under the code field in connect, the message in failed.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY changed)
    // The waiting receiver: its icon and "Sending to: <device>".
    Q_PROPERTY(QString targetIcon READ targetIcon NOTIFY changed)
    Q_PROPERTY(QString targetText READ targetText NOTIFY changed)
    // A television waits (the sent and received texts name it).
    Q_PROPERTY(bool toTv READ toTv NOTIFY changed)
    // {id, name, subtitle, ticked} per account of the account list.
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY changed)
    Q_PROPERTY(bool includeSettings READ includeSettings WRITE setIncludeSettings NOTIFY changed)
    Q_PROPERTY(bool includePin READ includePin NOTIFY changed)
    Q_PROPERTY(bool includeServers READ includeServers WRITE setIncludeServers NOTIFY changed)
    // The PIN row shows only with a readable PIN record, the servers row
    // only with a saved server.
    Q_PROPERTY(bool pinShown READ pinShown NOTIFY changed)
    Q_PROPERTY(bool serversShown READ serversShown NOTIFY changed)
    Q_PROPERTY(bool somethingChosen READ somethingChosen NOTIFY changed)
public:
    static constexpr int kPollEveryMs = 2000;

    explicit SendToTv(QObject *parent = nullptr);
    ~SendToTv() override;

    QString step() const;
    const QString &code() const { return _code; }
    QString errorText() const { return _error.value_or(QString()); }
    bool canRetry() const { return _retryAllowed && _target.has_value(); }
    bool canEdit() const { return _editAllowed && _info.has_value(); }
    QString targetIcon() const;
    QString targetText() const;
    bool toTv() const;
    QVariantList accounts() const;
    bool includeSettings() const { return _includeSettings; }
    bool includePin() const { return _includePin; }
    bool includeServers() const { return _includeServers; }
    bool pinShown() const;
    bool serversShown() const;
    bool somethingChosen() const;

    // The field's text after an edit: normalised, cut to 8 characters and
    // shown in groups of four; any shown error goes.
    Q_INVOKABLE void editCode(const QString &text);
    static QString formatCode(const QString &text);
    // Continue: looks the typed code up; a malformed one is refused here.
    Q_INVOKABLE void submitCode();
    // Opening with a receiver already chosen (its session id and key).
    Q_INVOKABLE void use(const QString &sid, const QString &pub);
    Q_INVOKABLE void tickAccount(const QString &id, bool on);
    void setIncludeSettings(bool on);
    void setIncludeServers(bool on);
    // Turning the PIN off asks for the PIN first (pinWanted("keepOff")).
    Q_INVOKABLE void setIncludePin(bool on);
    // Send: may ask for the PIN first (pinWanted("send")).
    Q_INVOKABLE void send();
    // The page's answer to pinWanted: passed, and whether the page is still shown.
    Q_INVOKABLE void pinAnswered(const QString &purpose, bool passed);
    // The buttons of the failed step.
    Q_INVOKABLE void tryAgain();
    Q_INVOKABLE void edit();
    Q_INVOKABLE void again();
    // The page went: nothing more happens.
    Q_INVOKABLE void dispose();

    // The text for a relay error.
    static QString errorTextOf(const AppLocalizations &l, HandoffError error);
    // Why a normalised code is refused: the first character outside the
    // alphabet by name, else a wrong length; none for a well-formed code.
    static std::optional<QString> codeRefusal(const AppLocalizations &l, const QString &code);

    // Tests: a send's envelope, whether one is kept for reuse.
    bool hasSealedEnvelope() const { return _sealed.has_value(); }

Q_SIGNALS:
    void changed();
    void codeChanged();
    // The page asks askAdultPin with prompt and answers through pinAnswered.
    void pinWanted(const QString &purpose, const QString &prompt);
    // A refused code: the field takes the focus again.
    void codeRefused();

private:
    enum class Step { connect, loading, form, sending, sent, received, failed };
    struct Sealed {
        QString envelope;
        QString sid;
    };

    std::shared_ptr<HandoffClient> _client();
    // Every account starts ticked.
    QSet<QString> &_ticked() const;
    QList<Profile> _chosenAccounts() const;
    void _go(Step step);
    void _fail(QString text, bool retry, bool edit);
    void _startSend();
    void _sent(quint64 generation, HandoffTarget target);
    void _stopTimer();

    // By the typed code, or by the target given at the start.
    static QCoro::Task<void> _lookUp(QPointer<SendToTv> self, quint64 generation, std::optional<QString> code,
                                     std::optional<HandoffTarget> target);
    static QCoro::Task<void> _deliver(QPointer<SendToTv> self, quint64 generation, HandoffTarget target);
    static QCoro::Task<void> _follow(QPointer<SendToTv> self, quint64 generation, HandoffTarget target);

    QString _code;
    Step _step = Step::connect;
    std::optional<HandoffTarget> _target;
    std::optional<HandoffInfo> _info;
    std::optional<QString> _error;
    bool _retryAllowed = false;
    bool _editAllowed = false;
    std::optional<Sealed> _sealed;
    bool _pinEntered = false;
    mutable std::optional<QSet<QString>> _accounts;
    bool _includeSettings = true;
    bool _includePin = true;
    bool _includeServers = false;
    QTimer *_statusTimer = nullptr;
    bool _statusInFlight = false;
    quint64 _generation = 0;
    bool _disposed = false;
    std::shared_ptr<HandoffClient> _relay;
};

} // namespace zelvo
