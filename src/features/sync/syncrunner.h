#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <functional>

namespace zelvo {

class DeviceIdentity;
class MakerApi;

// What the user-data and the rating sync share: the client, identity and
// clock they were made with (null: the process-wide ones and the system
// clock, so that a test can run two devices), runs that are single-flight
// with exactly one more when one is asked for during a run, and the
// server clock measured from a reply.
class SyncRunner : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // local epoch milliseconds

    SyncRunner(MakerApi *api, DeviceIdentity *identity, Clock clock, const char *logTag);

    bool running() const { return _running; }

Q_SIGNALS:
    void runEnded();

protected:
    // Runs _once until no run was asked for during it, or joins the run in
    // flight; throws what the run threw.
    QCoro::Task<void> _run();
    // A trigger's run through _trigger: nobody waits for it, and a failure
    // is only logged (the queue keeps everything for the next one).
    QCoro::Task<void> _quiet();
    virtual QCoro::Task<void> _trigger() = 0;
    virtual QCoro::Task<void> _once() = 0;
    // From _once: the run asked for during this one is not made (the
    // caller waits before the next).
    void _skipAgain() { _again = false; }

    // serverClockOffset from the reply's "server_time", the request sent at t0.
    void _measureClock(const QJsonObject &answer, qint64 t0) const;
    MakerApi &_api() const;
    DeviceIdentity &_identity() const;
    qint64 _nowMs() const;

private:
    MakerApi *_apiIn;
    QPointer<DeviceIdentity> _identityIn;
    Clock _clock;
    const char *_logTag;
    bool _running = false;
    bool _again = false;
};

} // namespace zelvo
