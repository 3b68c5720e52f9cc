#pragma once

// The player page's window tests: the real root view under Xvfb, the
// keyring for the accounts and the loopback provider with generated media.
#include "ui/shell/shelltestkit.h"
#include "data/profilestore.h"
#include "data/securestorage.h"
#include "player/mpv/mpvplayer.h"
#include "player/slots/openplaybacks.h"
#include "support/fakemedia.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"

#include <QCoroTask>
#include <QDateTime>
#include <QTest>

#include <memory>

namespace zelvo::test {

class PlayerPageTest : public ShellViewTest {
protected:
    std::unique_ptr<FakeProvider> _provider;
    QString _service; // the keyring collection of the case's accounts

    // Fails the whole run without the display or the session bus.
    static void requireServices()
    {
        requireDisplay();
        const QString missing = missingSessionBus();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
    }

    void beginPlayerCase(const QString &name)
    {
        beginCase();
        _service = QStringLiteral("zelvo-test-%1-%2").arg(name).arg(QDateTime::currentMSecsSinceEpoch());
        _provider = std::make_unique<FakeProvider>(fixturesDir() + QStringLiteral("/provider"));
        const FakeMedia media = FakeMedia::ensure();
        QVERIFY2(media.isValid(), qPrintable(media.error));
        _provider->setMedia(media);
        QVERIFY(_provider->listen());
    }

    // waitForPlayers: the root view goes first and its players with it,
    // before their provider does.
    void endPlayerCase(bool waitForPlayers)
    {
        if (waitForPlayers) {
            closeRootView();
            QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
        }
        endCase();
        KeychainStorage keychain(_service);
        QCoro::waitFor(keychain.remove(QString(ProfileStore::storageKey)));
        OpenPlaybacks::resetForTest();
        _provider.reset();
    }
};

} // namespace zelvo::test
