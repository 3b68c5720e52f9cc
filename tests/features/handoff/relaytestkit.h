#pragma once

#include "data/makerapi.h"
#include "features/handoff/handoffclient.h"
#include "features/handoff/handoffcrypto.h"
#include "features/handoff/handoffpayload.h"
#include "support/fakehandoffrelay.h"
#include "support/fakemakerserver.h"

#include <QCoroTask>
#include <memory>
#include <optional>
#include <utility>

namespace zelvo::test {

// A relay client on the maker's-server fake with its handoff relay, and a
// device the fake knows (as after its check-in).
struct RelayKit {
    static inline const QString kDevice = QStringLiteral("DEVICE234567");
    static inline const QString kSecret = QStringLiteral("00112233445566778899aabbccddeeff");

    FakeMakerServer server;
    FakeHandoffRelay relay{server};
    std::unique_ptr<MakerApi> api;
    std::unique_ptr<HandoffClient> client;

    // Empty when started, else why not.
    QString start()
    {
        const QString error = server.start();
        if (!error.isEmpty())
            return error;
        api = std::make_unique<MakerApi>(server.base());
        HandoffClientOptions options;
        options.client = api.get();
        client = std::make_unique<HandoffClient>(options);
        server.secrets.insert(kDevice, kSecret);
        return {};
    }

    // What a sender posts to the session: the payload, sealed to `key`
    // (the session's own by default).
    QCoro::Task<void> sendSealed(FakeHandoffRelay::Session session, HandoffPayload payload,
                                 std::optional<QByteArray> key = std::nullopt)
    {
        const QString envelope = sealHandoff(payload.encode(), key.value_or(b64uDecode(session.pub)));
        return client->send(envelope, session.sid);
    }
};

// What a phone sends: an Xtream login and an M3U list.
inline HandoffPayload twoAccounts()
{
    HandoffPayload payload;
    payload.platform = QStringLiteral("android");
    payload.device = QStringLiteral("phone");
    payload.accounts = {HandoffAccount{ProfileKind::xtream, QStringLiteral("One"), QStringLiteral("http://a.example"),
                                       QStringLiteral("u"), QStringLiteral("p"), {}, {}},
                        HandoffAccount{ProfileKind::m3u, QStringLiteral("Two"), QStringLiteral("http://b.example/l.m3u"),
                                       {}, {}, {}, {}}};
    return payload;
}

// A task's value, or the relay error it threw (QCoro::waitFor would not
// come back from a throwing task).
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<HandoffError> error;
};

template <typename T>
QCoro::Task<Outcome<T>> caught(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        T value = co_await std::move(task);
        outcome.value = std::move(value);
    } catch (const HandoffException &e) {
        outcome.error = e.error();
    }
    co_return outcome;
}

inline QCoro::Task<std::optional<HandoffError>> caughtVoid(QCoro::Task<void> task)
{
    std::optional<HandoffError> error;
    try {
        co_await std::move(task);
    } catch (const HandoffException &e) {
        error = e.error();
    }
    co_return error;
}

template <typename T>
Outcome<T> waitOutcome(QCoro::Task<T> task)
{
    return QCoro::waitFor(caught(std::move(task)));
}

} // namespace zelvo::test
