// A relay answer that comes after the 12 s limit is a network failure,
// and the request is not sent again. Its own test, so that its wait runs
// beside the others.
#include "features/handoff/handoffclient.h"
#include "relaytestkit.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_handoffrelaytimeout {

using namespace zelvo;

class HandoffRelayTimeoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lateAnswerIsNetwork()
    {
        test::RelayKit kit;
        QCOMPARE(kit.start(), QString());
        kit.relay.script(QStringLiteral("poll"), 1, {200, "{\"st\":\"ready\",\"blob\":\"late\"}", 13000});
        QElapsedTimer clock;
        clock.start();
        const auto outcome = test::waitOutcome(
            kit.client->poll(test::RelayKit::kDevice, test::RelayKit::kSecret, QStringLiteral("AbCdEfGhIjKlMn_-")));
        QCOMPARE(outcome.error, std::optional<HandoffError>(HandoffError::network));
        QVERIFY2(clock.elapsed() >= 11000, QByteArray::number(clock.elapsed()).constData());
        QCOMPARE(kit.server.count(QStringLiteral("/zelvoiptv/handoff/poll")), 1);
    }
};

ZELVO_TEST_GUILESS_MAIN(HandoffRelayTimeoutTest)

#include "tst_handoffrelaytimeout.moc"
} // namespace tst_handoffrelaytimeout
