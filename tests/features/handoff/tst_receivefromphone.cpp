// "Get from another device" as a page sees it, against the maker's-server
// fake's relay on an injected clock: the receiver made from the test's
// options, the stage, code, spoken code and link, the countdown moved on
// every second, the texts in the language the page's localisation answers
// at each read, an unbound device, "done" once saved, and a waiting
// payload refused when the page goes.
#include "features/handoff/receivefromphone.h"
#include "relaytestkit.h"
#include "state/deviceidentity.h"
#include "support/memorystorage.h"
#include "support/testmain.h"

#include <QSignalSpy>
#include <QTest>

namespace tst_receivefromphone {

using namespace zelvo;
using namespace std::chrono_literals;
using test::FakeHandoffRelay;
using test::RelayKit;
using test::twoAccounts;

class ReceiveFromPhoneTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<RelayKit> _kit;
    test::MemoryStorage _storage;
    std::unique_ptr<DeviceIdentity> _identity;
    QDateTime _now;
    bool _turkish = false;
    HandoffReceiverOptions::Apply _apply;
    std::unique_ptr<ReceiveFromPhone> _page;

    ReceiveFromPhone &page()
    {
        _page = std::make_unique<ReceiveFromPhone>(
            [this] { return lookupAppLocalizations(QLocale(_turkish ? QLocale::Turkish : QLocale::English)); });
        return *_page;
    }

    FakeHandoffRelay::Session relaySession() const
    {
        return _kit->relay.sessions.value(_page->receiver().session()->sid);
    }

    // What a sender posts: the payload for the page's session, sealed to its key.
    void send(HandoffPayload payload)
    {
        const FakeHandoffRelay::Session session = relaySession();
        payload.sid = session.sid;
        payload.exp = _now.toSecsSinceEpoch() + 600;
        QCOMPARE(QCoro::waitFor(test::caughtVoid(_kit->sendSealed(session, payload))), std::nullopt);
    }

private Q_SLOTS:
    void init()
    {
        _kit = std::make_unique<RelayKit>();
        QCOMPARE(_kit->start(), QString());
        _storage.values.clear();
        _now = QDateTime::currentDateTimeUtc();
        _turkish = false;
        _apply = {};
        _identity = std::make_unique<DeviceIdentity>(_kit->api.get(), &_storage, [this] { return _now; });
        QCoro::waitFor(_identity->init(QStringLiteral("desktop")));
        QTRY_VERIFY(_identity->deviceId() && _kit->server.secrets.contains(*_identity->deviceId())
                    && !_identity->checkingIn());
        ReceiveFromPhone::optionsForTest = [this] {
            HandoffReceiverOptions options;
            HandoffClientOptions clientOptions;
            clientOptions.client = _kit->api.get();
            options.client = std::make_shared<HandoffClient>(clientOptions);
            options.pollInterval = 20ms;
            options.clock = [this] { return _now; };
            options.apply = _apply;
            options.identity = _identity.get();
            return options;
        };
    }

    void cleanup()
    {
        _page.reset();
        ReceiveFromPhone::optionsForTest = nullptr;
        _identity.reset();
        _kit.reset();
    }

    void waitingShowsTheCodeAndCountsDown()
    {
        ReceiveFromPhone &rx = page();
        QCOMPARE(rx.stage(), QStringLiteral("opening"));
        QCOMPARE(rx.code(), QString());
        rx.start();
        QTRY_COMPARE(rx.stage(), QStringLiteral("waiting"));
        const FakeHandoffRelay::Session session = relaySession();
        QCOMPARE(rx.code(), session.code.left(4) + QLatin1Char('-') + session.code.mid(4));
        QStringList letters;
        for (const QChar c : session.code)
            letters << QString(c);
        QCOMPARE(rx.spokenCode(), letters.join(QLatin1Char(' ')));
        QVERIFY(!rx.link().isEmpty());
        QCOMPARE(rx.link(), *rx.receiver().link());
        QCOMPARE(rx.failureText(), QString());
        QVERIFY(!rx.unbound());

        // The clock moves on its own; the page hears of it within a second.
        QCOMPARE(rx.timeLeft(), QStringLiteral("10:00"));
        QSignalSpy ticks(&rx, &ReceiveFromPhone::tick);
        _now = _now.addSecs(61);
        QVERIFY(ticks.wait(1500));
        QCOMPARE(rx.timeLeft(), QStringLiteral("8:59"));
    }

    // Failed because the device may not receive yet, in the language the
    // localisation answers when the text is read.
    void unboundInEitherLanguage()
    {
        _kit->relay.unbound.insert(*_identity->deviceId());
        ReceiveFromPhone &rx = page();
        rx.start();
        QTRY_COMPARE(rx.stage(), QStringLiteral("failed"));
        QVERIFY(rx.unbound());
        QVERIFY2(rx.failureText().startsWith(QStringLiteral("This device can't receive from a phone yet.")),
                 qPrintable(rx.failureText()));
        _turkish = true;
        QVERIFY2(rx.failureText().startsWith(QStringLiteral("Bu cihaz henüz telefondan aktarım alamıyor.")),
                 qPrintable(rx.failureText()));
    }

    void acceptedEndsInDone()
    {
        _apply = [](HandoffPayload) -> QCoro::Task<HandoffApplied> { co_return HandoffApplied{}; };
        ReceiveFromPhone &rx = page();
        QSignalSpy done(&rx, &ReceiveFromPhone::done);
        rx.start();
        QTRY_COMPARE(rx.stage(), QStringLiteral("waiting"));
        QCOMPARE(rx.incomingText(), QString());
        send(twoAccounts());
        QTRY_COMPARE(rx.stage(), QStringLiteral("received"));
        QCOMPARE(rx.incomingText(), QStringLiteral("An Android phone is sending 2 accounts."));
        _turkish = true;
        QCOMPARE(rx.incomingText(), QStringLiteral("Android telefon 2 hesap gönderiyor."));
        QCOMPARE(rx.accountNames(), QStringLiteral("One • Two"));
        QCOMPARE(done.count(), 0);
        rx.accept();
        QTRY_COMPARE(rx.stage(), QStringLiteral("done"));
        QCOMPARE(done.count(), 1);
        QTRY_COMPARE(relaySession().st, QStringLiteral("received"));
    }

    void goingRefusesAWaitingPayload()
    {
        ReceiveFromPhone &rx = page();
        rx.start();
        QTRY_COMPARE(rx.stage(), QStringLiteral("waiting"));
        send(twoAccounts());
        QTRY_COMPARE(rx.stage(), QStringLiteral("received"));
        const QString sid = rx.receiver().session()->sid;
        _page.reset();
        QTRY_COMPARE(_kit->relay.sessions.value(sid).acks, 1);
        QCOMPARE(_kit->relay.sessions.value(sid).st, QStringLiteral("failed"));
    }
};

ZELVO_TEST_GUILESS_MAIN(ReceiveFromPhoneTest)

#include "tst_receivefromphone.moc"
} // namespace tst_receivefromphone
