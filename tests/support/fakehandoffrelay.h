#pragma once

#include "support/fakemakerserver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <optional>

namespace zelvo::test {

// The maker's handoff relay, routed onto a FakeMakerServer under
// "/zelvoiptv/handoff/". Receivers must have checked in (409
// "checkin_first"), prove their secret (403 "bad_secret") and be bound
// (409 "secret_unbound" for the ids in `unbound`); each gets a session of
// a 16-character sid and an 8-character code from the device-code
// alphabet, living `lifetimeSeconds`. Senders look sessions up by sid or
// code, send one envelope (413 over `maxBlob`, 409 "already_sent") and
// follow the status the receiver's ack sets. Unknown or expired sessions
// are 404; a device polling another's session gets 403. More than
// `openLimit` opens of one device are 429. Any request of an endpoint can
// be answered by script instead, after a delay.
class FakeHandoffRelay {
public:
    struct Session {
        QString sid;
        QString code;
        QString deviceId;
        QString platform;
        QString pub;
        qint64 expiresAtMs = 0;
        std::optional<QString> blob;
        QString st = QStringLiteral("waiting"); // the sender's view: waiting, received, failed
        int nAccounts = 0;
        int acks = 0;
    };
    struct Scripted {
        int status = 200;
        QByteArray body;
        int delayMs = 0; // below 0: held until releaseHeld()
    };

    explicit FakeHandoffRelay(FakeMakerServer &server);

    int lifetimeSeconds = 600;
    // Left out of "open" answers when false.
    bool sendsExpiry = true;
    qsizetype maxBlob = 262144;
    int openLimit = 1000;
    QSet<QString> unbound;

    // The n-th request (from 1) of an endpoint ("open", "poll", ...), or
    // every one when n is 0, answered as scripted.
    void script(const QString &endpoint, int n, Scripted answer) { _scripts.insert({endpoint, n}, answer); }
    void clearScripts() { _scripts.clear(); }
    // Answers the scripted requests held so far; how many.
    int releaseHeld();
    int held() const { return int(_held.size()); }
    // Moves the relay's clock on.
    void advance(qint64 seconds) { _aheadMs += seconds * 1000; }

    QHash<QString, Session> sessions; // by sid
    std::optional<Session> byCode(const QString &code) const;

    static inline const QString kCodeAlphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");

private:
    struct Answer {
        int status = 200;
        QJsonObject body;
    };
    void _handle(const QString &endpoint, const FakeMakerServer::Logged &request, HttpResponder *responder);
    Answer _answer(const QString &endpoint, const FakeMakerServer::Logged &request);
    Session *_live(const QString &sid);
    qint64 _now() const;

    FakeMakerServer &_server;
    QHash<QPair<QString, int>, Scripted> _scripts;
    struct Held {
        QPointer<HttpResponder> responder;
        int status = 200;
        QByteArray body;
    };
    QList<Held> _held;
    QHash<QString, int> _seen;
    QHash<QString, int> _opens;
    qint64 _aheadMs = 0;
};

} // namespace zelvo::test
