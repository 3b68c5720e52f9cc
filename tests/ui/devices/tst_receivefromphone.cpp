// "Get from another device" on the real root view, against the maker's-
// server fake's relay: a whole handoff from the settings row (the QR code
// read back by zbarimg, the payload fixture sealed by zelvo-tool and sent
// as a phone would, accepted into the real stores), the receiver's stages
// as the page shows them on an injected clock, the QR plate's pixels and
// the layout's switch at 560.
#include "core/waker.h"
#include "data/makerapi.h"
#include "data/userstore/syncservice.h"
#include "features/adult/adultlock.h"
#include "features/handoff/handoffbuild.h"
#include "features/handoff/handoffcrypto.h"
#include "features/handoff/receivefromphone.h"
#include "features/mediasources/mediasourceservice.h"
#include "state/appstate.h"
#include "state/deviceidentity.h"
#include "support/fakehandoffrelay.h"
#include "support/fakemakerserver.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/settings/settingstestkit.h"

#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace tst_receivefromphone {

using namespace zelvo;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::FakeHandoffRelay;

namespace {

// Every new code costs one request to this path, so its count tells how often the page asked for a
// session.
const QString kOpen = u"/zelvoiptv/handoff/open"_s;

// A process's standard output, fed input; empty (and a failed check) when
// it did not exit with 0.
QByteArray run(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    // Runs one program to its end. Callers take an empty result as failure, be it a program that
    // did not start, ran over 30 seconds or returned another code than 0.
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    // Closing the channel marks the end of the input; a program that reads until then would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput();
}

// Saves nothing, once the test lets it.
QCoro::Task<HandoffApplied> heldApply(Waker *gate)
{
    // The coroutine keeps only the pointer, so the gate has to outlive it.
    co_await gate->wait(std::chrono::milliseconds(-1));
    co_return HandoffApplied{};
}

} // namespace

// Both ends of a handoff run in one process. The page under test receives through the global
// MakerApi, while _sender plays the phone over its own. They meet at the relay, whose sessions the
// tests read to see what was acknowledged.
class ReceiveFromPhoneTest : public test::SettingsViewTest {
    Q_OBJECT

    std::unique_ptr<test::FakeMakerServer> _fake;
    // Built on _fake, so it is created after it and destroyed before it.
    std::unique_ptr<FakeHandoffRelay> _relay;
    std::unique_ptr<MakerApi> _senderApi;
    // Holds a plain pointer to _senderApi, which therefore has to be released after it.
    std::unique_ptr<HandoffClient> _sender;
    std::unique_ptr<test::FakeProvider> _provider;
    // The time the receiver sees in tests that call onTestClock(). It stands still until a test
    // moves it.
    QDateTime _now;

    // Gives an empty string for a missing item as well as for an empty text, so a wait for a
    // non-empty text also waits for the item.
    QString shownText(const QString &name) const
    {
        QQuickItem *found = shownItem(name);
        return found ? found->property("text").toString() : QString();
    }

    // The receivers of the page run on the test's clock, polling often.
    void onTestClock()
    {
        // Must be set before the page opens. The function reads _now at each call of the clock, so
        // a jump takes effect at the next poll, at most about 20 ms of real time later.
        ReceiveFromPhone::optionsForTest = [this] {
            HandoffReceiverOptions options;
            options.pollInterval = 20ms;
            options.clock = [this] { return _now; };
            return options;
        };
    }

    // The settings page with the identity checked in at the fake.
    bool start()
    {
        if (!startSettings())
            return false;
        // An idle identity with an id is not enough: the fake must also have stored this device's
        // secret, which shows that the check-in really reached it.
        return QTest::qWaitFor([this] {
            const DeviceIdentity &identity = DeviceIdentity::instance();
            return identity.deviceId() && !identity.checkingIn() && _fake->secrets.contains(*identity.deviceId());
        });
    }

    // For cases in which a code is expected. Those that provoke an error use pushPage(), since no
    // QR code would ever appear.
    void openPage()
    {
        pushPage();
        QTRY_VERIFY(shownItem(u"handoffReceiveQr"_s));
    }
    // The page pushed and in place: nothing is pressed while it slides in.
    void pushPage()
    {
        click(u"settingsReceive"_s);
        QTRY_COMPARE(topPage(), u"receiveFromPhoneScreen"_s);
        QTRY_VERIFY(!stack()->property("busy").toBool());
    }

    // The session whose code the page shows.
    QString shownSid() const
    {
        // The code is displayed with a dash that the relay's own code lacks. No code on screen, or
        // one the relay does not know, gives an empty id.
        const QString code = shownText(u"handoffReceiveCode"_s).remove(u'-');
        const std::optional<FakeHandoffRelay::Session> found = _relay->byCode(code);
        return found ? found->sid : QString();
    }

    // The phone's payload fixture for the session the page shows, sealed by
    // zelvo-tool and sent to the relay.
    void sendFixture()
    {
        // An unknown id yields a default session with an empty sid, which the next check catches
        // before anything is sealed.
        const FakeHandoffRelay::Session target = _relay->sessions.value(shownSid());
        QVERIFY(!target.sid.isEmpty());
        QFile fixture(test::fixturesDir() + u"/handoff/phone-payload.json"_s);
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        // The fixture has placeholders for what changes with each run: the session, the provider's
        // address and the expiry, which is 600 seconds from the real time and not from _now.
        const QByteArray payload = fixture.readAll()
                                       .replace("@SID@", target.sid.toLatin1())
                                       .replace("@EXP@", QByteArray::number(QDateTime::currentSecsSinceEpoch() + 600))
                                       .replace("@PROVIDER@", _provider->baseUrl().toLatin1());
        // The session's public key is base64url text but the tool takes hex, so it is decoded and
        // encoded again. The payload goes in on standard input, and trimming removes the line end
        // after the envelope.
        const QByteArray envelope
            = run(QStringLiteral(ZELVO_TOOL_PATH), {u"handoff-seal"_s, QString::fromLatin1(b64uDecode(target.pub).toHex())},
                  payload)
                  .trimmed();
        QVERIFY(!envelope.isEmpty());
        QVERIFY(QCoro::waitFor(send(QString::fromLatin1(envelope), target.sid)));
    }
    // Takes its strings by value, so they live in the coroutine and stay valid while it is
    // suspended. A refused handoff becomes false, which the caller can check; other exceptions
    // pass through.
    QCoro::Task<bool> send(QString envelope, QString sid)
    {
        try {
            QCoro::Task<void> sending = _sender->send(envelope, sid);
            co_await std::move(sending);
        } catch (const HandoffException &) {
            co_return false;
        }
        co_return true;
    }

    // The QR code as the window shows it.
    QImage grabQr()
    {
        QQuickItem *qr = shownItem(u"handoffReceiveQr"_s);
        // Without a freshly drawn frame the picture could still show the previous content. The
        // null image tells the caller that there is nothing to examine.
        if (!qr || !test::waitFrameSwapped(_window))
            return {};
        // Item geometry is in logical units but the grabbed window is in device pixels: at a ratio
        // of 2, a 240 unit side is cut out as 480 pixels.
        const qreal ratio = _window->devicePixelRatio();
        const QRectF area = qr->mapRectToScene(QRectF(0, 0, qr->width(), qr->height()));
        return _window->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect());
    }

private Q_SLOTS:
    void initTestCase() { requireDisplay(); }

    void init()
    {
        beginSettingsCase();
        // The fake comes first, because both API objects need its address, and the sender's
        // options need the finished _senderApi.
        _fake = std::make_unique<test::FakeMakerServer>();
        QCOMPARE(_fake->start(), QString());
        _relay = std::make_unique<FakeHandoffRelay>(*_fake);
        MakerApi::setInstanceForTest(std::make_unique<MakerApi>(_fake->base()));
        _senderApi = std::make_unique<MakerApi>(_fake->base());
        HandoffClientOptions options;
        options.client = _senderApi.get();
        _sender = std::make_unique<HandoffClient>(options);
        SyncService::setInstance(nullptr);
        _provider = std::make_unique<test::FakeProvider>(test::fixturesDir() + u"/provider"_s);
        QVERIFY(_provider->listen());
        _now = QDateTime::currentDateTimeUtc();
    }

    void cleanup()
    {
        endSettingsCase();
        // The function set by a test captures the test object or a local of the case, so it must
        // not stay behind for the next one.
        ReceiveFromPhone::optionsForTest = nullptr;
        SyncService::setInstance(nullptr);
        MakerApi::setInstanceForTest(nullptr);
        // Released in order of dependence: the client before the API it points to, the relay
        // before the server it was built on.
        _sender.reset();
        _senderApi.reset();
        _provider.reset();
        _relay.reset();
        _fake.reset();
    }

    void wholeHandoff()
    {
        QVERIFY(start());
        // Checked up front so that the PIN found at the end can only have come from the payload.
        QVERIFY(!AdultLock::instance().hasPin());
        openPage();
        QTRY_VERIFY(!shownText(u"handoffReceiveCode"_s).isEmpty());
        // A copy, so the id and key stay at hand for comparison after the page has closed; later
        // states are looked up again by the id.
        const FakeHandoffRelay::Session target = _relay->sessions.value(shownSid());
        QCOMPARE(_relay->sessions.size(), 1);

        const QImage qr = grabQr();
        QVERIFY(!qr.isNull());
        QTemporaryDir dir;
        const QString png = dir.filePath(u"qr.png"_s);
        QVERIFY(qr.save(png));
        // An independent reader decodes the picture taken from the window, so the check covers
        // what a phone's camera would get and not just the text given to the QR item.
        QCOMPARE(QString::fromUtf8(run(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, png}).trimmed()),
                 handoffLink(target.sid, target.pub));

        sendFixture();
        QTRY_COMPARE(shownText(u"handoffIncoming"_s),
                     u"An Android phone is sending 3 accounts, settings, the adult content PIN and 1 Home Media server."_s);
        QCOMPARE(shownText(u"handoffAccountNames"_s), u"Living room • 127.0.0.1 • Playlist"_s);

        click(u"handoffAccept"_s);
        // Accepting writes to several stores before the acknowledgement is sent, hence the longer
        // limit.
        QTRY_COMPARE_WITH_TIMEOUT(_relay->sessions.value(target.sid).st, u"received"_s, 15000);
        QCOMPARE(_relay->sessions.value(target.sid).nAccounts, 3);
        QTRY_VERIFY(shownItem(u"appToast"_s));
        QCOMPARE(shownItem(u"appToast"_s)->property("text").toString(), u"Received from the phone"_s);
        // The page has closed itself and only the root is left, with Home as the tab.
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(ShellNav::instance().tab(), 0);

        const QList<Profile> &saved = AppState::instance().profiles().profiles();
        QCOMPARE(saved.size(), 3);
        QCOMPARE(saved.at(0).password(), u"demo-pass"_s);
        QCOMPARE(saved.at(1).username(), u"guest"_s);
        QCOMPARE(saved.at(1).password(), u"guest-pass"_s);
        QCOMPARE(saved.at(2).kind(), ProfileKind::m3u);
        // Of the three received accounts, the first one was opened.
        QCOMPARE(AppState::instance().profile()->id(), saved.at(0).id());
        MediaSourceStore &servers = MediaSourceService::instance().store();
        QCOMPARE(servers.servers().size(), 1);
        QCOMPARE(servers.servers().at(0).username, u"nasuser"_s);
        // The password is not part of the server's entry; the store fetches it separately and
        // asynchronously.
        QCOMPARE(QCoro::waitFor(servers.password(servers.servers().at(0))), std::optional<QString>(u"nas-secret"_s));
        QVERIFY(AdultLock::instance().hasPin());
    }

    // Three codes, one after another, then the expired message; its "New
    // code" counts the renewals from zero again. The countdown follows.
    void codesRunOut()
    {
        // Set before the page exists, as its receiver takes the clock from these options.
        onTestClock();
        QVERIFY(start());
        openPage();
        QTRY_COMPARE(shownText(u"handoffReceiveClock"_s), u"Valid for 10:00"_s);
        _now = _now.addSecs(61);
        // 600 seconds less 61 leave 539, which is 8:59.
        QTRY_COMPARE(shownText(u"handoffReceiveClock"_s), u"Valid for 8:59"_s);
        // Opening the page was request 1, so the loop covers requests 2 and 3. The second code
        // appears with the clock at 661 seconds and the next jump puts it at 1261, exactly 600
        // later: a code with no time left has already expired.
        for (int opens = 2; opens <= 3; ++opens) {
            const QString code = shownText(u"handoffReceiveCode"_s);
            _now = _now.addSecs(600);
            QTRY_COMPARE(_fake->count(kOpen), opens);
            // The request is counted before its answer is shown. The visibility check is needed as
            // well, because while a code is being fetched the text is empty and would already
            // differ from the old one.
            QTRY_VERIFY(shownItem(u"handoffReceiveCode"_s) && shownText(u"handoffReceiveCode"_s) != code);
        }
        _now = _now.addSecs(600);
        QTRY_COMPARE(shownText(u"handoffMessageText"_s), u"The code has expired"_s);
        // The third expiry sent no further request.
        QCOMPARE(_fake->count(kOpen), 3);
        click(u"handoffReceiveAction"_s);
        QTRY_VERIFY(shownItem(u"handoffReceiveQr"_s));
        QCOMPARE(_fake->count(kOpen), 4);
        // Renewed twice more before it gives up again.
        _now = _now.addSecs(600);
        // A request without a click shows that the button restored the automatic renewal; with the
        // old count the page would have stopped at 4.
        QTRY_COMPARE(_fake->count(kOpen), 5);
    }

    // The first refusal makes the receiver check in once and ask again; the second refusal ends in
    // a message. That makes two open requests and one more check-in.
    void checkinFirstTwiceFails()
    {
        QVERIFY(start());
        const QByteArray first = R"({"detail":"checkin_first"})";
        _relay->script(u"open"_s, 1, {409, first, 0});
        _relay->script(u"open"_s, 2, {409, first, 0});
        // start() has already checked in, so the comparison below needs this starting value.
        const int checkins = _fake->count(u"/zelvoiptv/checkin"_s);
        pushPage();
        QTRY_COMPARE(shownText(u"handoffMessageText"_s),
                     u"This device couldn't be verified with the server. Try again in a moment."_s);
        QCOMPARE(_fake->count(kOpen), 2);
        QCOMPARE(_fake->count(u"/zelvoiptv/checkin"_s), checkins + 1);
        QCOMPARE(shownText(u"handoffReceiveAction"_s), u"Try again"_s);
        click(u"handoffReceiveAction"_s);
        // Only requests 1 and 2 were scripted, so the third gets the relay's normal answer and a
        // code appears.
        QTRY_VERIFY(shownItem(u"handoffReceiveQr"_s));
    }

    void unboundClosesWithOk()
    {
        QVERIFY(start());
        // Only possible after start(), which gives the device its id, and needed before the page
        // sends its first request.
        _relay->unbound.insert(*DeviceIdentity::instance().deviceId());
        pushPage();
        QTRY_VERIFY(shownText(u"handoffMessageText"_s).startsWith(u"This device can't receive from a phone yet."_s));
        QCOMPARE(shownText(u"handoffReceiveAction"_s), u"OK"_s);
        click(u"handoffReceiveAction"_s);
        QTRY_COMPARE(depth(), 1);
        // Still one request: this refusal is final and is not tried again.
        QCOMPARE(_fake->count(kOpen), 1);
    }

    // Refused: the relay hears it, the page prepares a new code and shows it.
    void refuseShowsANewCode()
    {
        QVERIFY(start());
        openPage();
        QTRY_VERIFY(!shownSid().isEmpty());
        const QString first = shownSid();
        sendFixture();
        QTRY_VERIFY(shownItem(u"handoffReject"_s));
        QStringList seen;
        // The receiver belongs to the page, so it is found among the children of the top page.
        ReceiveFromPhone *rx = top()->findChild<ReceiveFromPhone *>();
        QVERIFY(rx);
        // Connected only once the payload is waiting, so the list starts with the refusal. Each
        // signal adds the stage and the busy text visible at that moment.
        connect(rx, &ReceiveFromPhone::changed, this, [this, rx, &seen] {
            seen << rx->stage() + u':' + (shownItem(u"handoffBusyText"_s) ? shownText(u"handoffBusyText"_s) : QString());
        });
        click(u"handoffReject"_s);
        QTRY_VERIFY(shownItem(u"handoffReceiveQr"_s));
        // Exactly two changes: the busy text while the new code is fetched, then the waiting stage
        // with no busy text left on screen.
        QCOMPARE(seen, QStringList({u"opening:Preparing the code…"_s, u"waiting:"_s}));
        QVERIFY(shownSid() != first);
        // Polled, since the new code may be on screen before the old session's acknowledgement
        // arrives. It must arrive once only.
        QTRY_COMPARE(_relay->sessions.value(first).st, u"failed"_s);
        QCOMPARE(_relay->sessions.value(first).acks, 1);
    }

    // Leaving while a payload waits refuses it; saving cannot be left.
    void leavingRefuses()
    {
        QVERIFY(start());
        openPage();
        QTRY_VERIFY(!shownSid().isEmpty());
        const QString sid = shownSid();
        sendFixture();
        QTRY_VERIFY(shownItem(u"handoffAccept"_s));
        click(u"pageBack"_s);
        QTRY_COMPARE(depth(), 1);
        QTRY_COMPARE(_relay->sessions.value(sid).st, u"failed"_s);
        // The refusal reports no accounts as taken over.
        QCOMPARE(_relay->sessions.value(sid).nAccounts, 0);
    }

    // The add form leads here; the edit form does not offer it.
    void addFormLeadsHere()
    {
        QVERIFY(start());
        click(u"settingsAddAccount"_s);
        QTRY_COMPARE(topPage(), u"profileEditScreen"_s);
        QTRY_VERIFY(!stack()->property("busy").toBool());
        QTRY_VERIFY(shownItem(u"accountFormReceive"_s));
        QVERIFY(shownItem(u"accountFormReceive"_s)->isEnabled());
        click(u"accountFormReceive"_s);
        QTRY_COMPARE(topPage(), u"receiveFromPhoneScreen"_s);
        QTRY_VERIFY(shownItem(u"handoffReceiveQr"_s));

        const Profile profile(u"a"_s, u"Account a"_s, _provider->baseUrl(), u"demo"_s, u"demo-pass"_s);
        // The edit form below is opened by id, so the account has to be stored first.
        QCoro::waitFor(AppState::instance().profiles().upsert(profile));
        QString error;
        evaluateInShell(u"Nav.push(shell, 'ProfileEditScreen', { profile: 'a' })"_s, &error);
        QCOMPARE(error, QString());
        QTRY_COMPARE(topPage(), u"profileEditScreen"_s);
        QTRY_VERIFY(shownItem(u"accountSave"_s));
        // Searched within the top page only: the add form opened earlier is still lower in the
        // stack and has an item of the same name.
        QQuickItem *offer = test::findItem(top(), u"accountFormReceive"_s);
        QVERIFY(offer && !offer->isVisible());
    }

    // While saving, neither Escape nor the back button leave; once saved
    // the page closes itself onto Home.
    void savingCannotBeLeft()
    {
        Waker gate;
        ReceiveFromPhone::optionsForTest = [&gate] {
            HandoffReceiverOptions options;
            // Replaces the saving step with one that waits for the gate, which holds the page in
            // its saving stage as long as the test needs and writes nothing to the stores.
            options.apply = [&gate](HandoffPayload) { return heldApply(&gate); };
            return options;
        };
        QVERIFY(start());
        openPage();
        QTRY_VERIFY(!shownSid().isEmpty());
        sendFixture();
        click(u"handoffAccept"_s);
        QTRY_COMPARE(shownText(u"handoffBusyText"_s), u"Saving…"_s);
        QVERIFY(!shownItem(u"pageBack"_s)->isEnabled());
        QTest::keyClick(_window, Qt::Key_Escape);
        // That nothing happens cannot be waited for, so Escape gets 200 ms in which it could have
        // closed the page.
        QTest::qWait(200);
        QCOMPARE(topPage(), u"receiveFromPhoneScreen"_s);
        // Lets heldApply() return, after which the page counts the handoff as saved and closes.
        gate.wake();
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(ShellNav::instance().tab(), 0);
        QTRY_VERIFY(shownItem(u"appToast"_s));
    }

    void layoutAndPlate()
    {
        QVERIFY(start());
        openPage();
        QQuickItem *waiting = item(u"handoffWaiting"_s);
        QQuickItem *qr = item(u"handoffReceiveQr"_s);
        QQuickItem *texts = item(u"handoffWaitingTexts"_s);
        QVERIFY(item(u"handoffReceiveContent"_s)->width() <= 760);
        QCOMPARE(qr->width(), 240.0);
        // Sets the width directly to test both sides of the limit. At 560 the texts stand beside
        // the code, at 240 + 24 = 264; at 559 they move below it, to the same distance downwards.
        waiting->setWidth(560);
        QCOMPARE(texts->x(), 240.0 + 24);
        QCOMPARE(texts->y(), 0.0);
        QCOMPARE(qr->y(), 0.0);
        waiting->setWidth(559);
        QCOMPARE(texts->x(), 0.0);
        QCOMPARE(texts->y(), 240.0 + 24);

        const QImage plate = grabQr();
        // One pixel per unit, so the pixel positions below can be read as positions on the plate.
        QCOMPARE(plate.size(), QSize(240, 240));
        // Only white and black away from the rounded corners.
        QSet<QRgb> colours;
        // Looks at pixels 10 to 229 in both directions. The mask drops the alpha channel, and a
        // single blended pixel at the edge of a module would add a third colour and fail the
        // comparison.
        for (int y = 10; y < 230; ++y) {
            for (int x = 10; x < 230; ++x)
                colours << (plate.pixel(x, y) & 0xFFFFFF);
        }
        QCOMPARE(colours, QSet<QRgb>({0xFFFFFF, 0x000000}));
        // The very corner lies outside the rounding, so the background shows there.
        QVERIFY((plate.pixel(0, 0) & 0xFFFFFF) != 0xFFFFFF);
        // The quiet zone is 7 % of the side (16.8 px); the finder pattern starts after it.
        for (int i = 10; i < 16; ++i) {
            // Pixels 10 to 15 all end before 16.8; they are checked inwards from the left edge,
            // from the top edge and along the diagonal.
            QCOMPARE(plate.pixel(i, 120) & 0xFFFFFF, QRgb(0xFFFFFF));
            QCOMPARE(plate.pixel(120, i) & 0xFFFFFF, QRgb(0xFFFFFF));
            QCOMPARE(plate.pixel(i, i) & 0xFFFFFF, QRgb(0xFFFFFF));
        }
        QCOMPARE(plate.pixel(18, 18) & 0xFFFFFF, QRgb(0x000000));
        // The mirror image of pixel 18 in a row of 240, as 239 - 18 = 221, which falls in the top
        // right finder pattern.
        QCOMPARE(plate.pixel(221, 18) & 0xFFFFFF, QRgb(0x000000));
    }
};

ZELVO_TEST_FUNCTION(tst_receivefromphone)(int argc, char **argv)
{
    // The application object comes before the test object, whose cases open windows and need it
    // until they end.
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    ReceiveFromPhoneTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_receivefromphone.moc"
} // namespace tst_receivefromphone
