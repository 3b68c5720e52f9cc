#pragma once

// The benchmarks' account: the start-up's services, then one account on the
// loopback provider saved, opened and refreshed, as a user's first start
// leaves it.
#include "app/startup.h"
#include "data/profile.h"
#include "data/profilestore.h"
#include "state/appstate.h"
#include "support/fakeprovider.h"

#include <QCoroTask>

inline zelvo::AppState &openBenchAccount(const zelvo::test::FakeProvider &provider)
{
    using namespace zelvo;
    QCoro::waitFor(StartUp::_services());
    AppState &state = AppState::instance();
    const Profile profile(QStringLiteral("bench"), QStringLiteral("Bench"), provider.baseUrl(),
                          QStringLiteral("demo"), QStringLiteral("demo-pass"));
    QCoro::waitFor(state.profiles().upsert(profile));
    QCoro::waitFor(state.openProfile(profile));
    QCoro::waitFor(state.refresh());
    return state;
}
