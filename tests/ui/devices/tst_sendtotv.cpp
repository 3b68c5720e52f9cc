// The send page on the real root view under Xvfb, opened from its settings
// row, against the maker's-server fake's relay: the receiver waiting there
// has a key pair from PyNaCl, which opens whatever the page sends. Covers
// the code field, the lookup's answers, what is ticked, the PIN asked once,
// the resend of the same envelope, the status poll, the size limit and a
// failure while the payload is built.
#include "data/makerapi.h"
#include "data/servers/mediasourcestore.h"
#include "features/adult/adultlock.h"
#include "features/handoff/handoffbuild.h"
#include "features/handoff/handoffcrypto.h"
#include "features/mediasources/mediasourceservice.h"
#include "l10n/applocalizations.h"
#include "state/appstate.h"
#include "support/fakehandoffrelay.h"
#include "support/fakemakerserver.h"
#include "support/memorystorage.h"
#include "support/testmain.h"
#include "ui/devices/sendtotv.h"
#include "ui/settings/settingstestkit.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <stdexcept>

namespace tst_sendtotv {

using namespace zelvo;
using test::findItem;
using namespace Qt::StringLiterals;

namespace {

const QString kSend = u"/zelvoiptv/handoff/send"_s;
const QString kInfo = u"/zelvoiptv/handoff/info"_s;
const QString kStatus = u"/zelvoiptv/handoff/status"_s;
const QString kCode = u"ABCDEFGH"_s;
const QString kSid = u"Sid_0123456789ab"_s;
const QString kPin = u"1234"_s;

// Runs the Python helper script once with these arguments and the input on its stdin. A timeout, a
// crash or a non-zero exit all come back as an empty array, so callers tell failure only by the
// missing output.
QByteArray peer(const QStringList &arguments, const QByteArray &input)
{
    QProcess python;
    python.start(u"/usr/bin/python3"_s, QStringList{QStringLiteral(ZELVO_NACLPEER_SCRIPT)} + arguments);
    python.write(input);
    // End of input for the child: a script that reads stdin to its end would otherwise wait until
    // the time limit.
    python.closeWriteChannel();
    if (!python.waitForFinished(30000)) {
        python.kill();
        // The killed process is given time to end before the QProcess goes out of scope.
        python.waitForFinished(5000);
        return {};
    }
    return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0 ? python.readAllStandardOutput()
                                                                                  : QByteArray();
}

// A server whose password cannot be read back.
class UnreadableStore : public MediaSourceStore {
public:
    explicit UnreadableStore(SecureStorage &storage)
        : MediaSourceStore(storage)
    {
    }
    QCoro::Task<std::optional<QString>> password(const MediaConnection &) override
    {
        throw std::runtime_error("secure storage refused");
        // Never reached, but a co_ keyword is what makes this function a coroutine: the exception
        // is then kept in the task and comes out where the page's code awaits it, not at the call.
        co_return std::nullopt;
    }
};

} // namespace

// Each test function gets its own server, relay and API from init, while the receiver's key pair
// is made once and shared. Tests act through the window with the helpers, then check both what the
// page shows and what the relay or the server's request log holds.
class SendToTvTest : public test::SettingsViewTest {
    Q_OBJECT

    std::unique_ptr<test::FakeMakerServer> _fake;
    // Built on the server above, so it has to go first; being declared after it gives the same
    // order on destruction.
    std::unique_ptr<test::FakeHandoffRelay> _relay;
    // A member and not a local, so that it outlives the test function that hands a store built on
    // it to the service.
    test::MemoryStorage _serverStorage;
    QString _secretHex; // the receiver's, PyNaCl's
    QString _pub;
    // Depth of the page stack just before the send page was opened; tests that leave the page wait
    // for the stack to come back to it.
    int _settingsDepth = 0;

    bool start()
    {
        return startSettings();
    }

    // A receiver waiting at the relay.
    void addWaiting(const QString &sid, const QString &code, const QString &platform)
    {
        test::FakeHandoffRelay::Session session;
        session.sid = sid;
        session.code = code;
        session.deviceId = u"RECEIVER2345"_s;
        session.platform = platform;
        session.pub = _pub;
        // Ten minutes ahead, far beyond the longest wait in a test, so no session runs out midway.
        session.expiresAtMs = QDateTime::currentMSecsSinceEpoch() + 600000;
        _relay->sessions.insert(sid, session);
    }

    // Once the start-up has read the account store.
    void saveAccounts(const QList<Profile> &profiles)
    {
        for (const Profile &profile : profiles)
            QCoro::waitFor(AppState::instance().profiles().upsert(profile));
    }

    // An item that is not shown gives an empty string instead of a null dereference, so a
    // comparison with the expected text simply fails or is tried again.
    QString shownText(const QString &name) const
    {
        QQuickItem *found = shownItem(name);
        return found ? found->property("text").toString() : QString();
    }
    // Looked up afresh at each call and used unchecked by the callers, so the page has to be at
    // its code step.
    QQuickItem *field() const { return item(u"handoffCode"_s); }

    // Opens the page from the settings row, which must be in view. The QTRY checks here, as in the
    // other helpers, normally return only from the helper when they fail, not from the test
    // function that called it.
    void openPage()
    {
        // Taken before the click, while the settings page is still on top.
        _settingsDepth = depth();
        click(u"settingsSendToTv"_s);
        QTRY_COMPARE(topPage(), u"sendToTvScreen"_s);
        // The page is on top before its transition has ended; waiting it out means the next click
        // finds the items in their final places.
        QTRY_VERIFY(!stack()->property("busy").toBool());
    }

    // Replaces the field's text by typing.
    void typeCode(const QString &text)
    {
        click(field());
        // Key events sent to the window go to the item with the active focus, so the select-all
        // and the delete below depend on it.
        QTRY_VERIFY(field()->hasActiveFocus());
        QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(_window, Qt::Key_Backspace);
        type(text);
    }

    // Goes from the code step to the form. A session with this code must already wait at the
    // relay, or the lookup is refused and the form never shows.
    void toForm(const QString &code = kCode)
    {
        typeCode(code);
        click(u"handoffCodeGo"_s);
        QTRY_VERIFY(shownItem(u"handoffForm"_s));
    }

    // Answers the PIN dialog and returns once it has closed. It fits only tests that have set kPin
    // as the PIN beforehand.
    void enterPin()
    {
        QTRY_VERIFY(shownItem(u"adultPinField"_s));
        QTRY_VERIFY(item(u"adultPinField"_s)->hasActiveFocus());
        type(kPin);
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(!item(u"adultPinField"_s));
    }

    // Every envelope posted so far, oldest first and with repeats kept. Requests whose connection
    // was dropped count too, which the resend test relies on.
    QStringList sentBlobs() const
    {
        QStringList blobs;
        for (const auto &request : _fake->logOf(kSend))
            blobs.append(request.json.value(u"blob"_s).toString());
        return blobs;
    }

    // What the receiver opens of the envelope the relay holds.
    QJsonObject arrived(const QString &sid = kSid) const
    {
        // Read from the session and not from the request log, so it shows what the relay accepted.
        // An unknown session, one without an envelope and an envelope that does not open all give
        // an empty object.
        const std::optional<QString> blob = _relay->sessions.value(sid).blob;
        if (!blob)
            return {};
        return QJsonDocument::fromJson(peer({u"open"_s, _secretHex}, blob->toUtf8())).object();
    }
    static QStringList accountNames(const QJsonObject &payload)
    {
        QStringList names;
        for (const QJsonValue &account : payload.value(u"accounts"_s).toArray())
            names.append(account[u"name"].toString());
        return names;
    }

    // The row must exist, as there is no null check; for rows that depend on a PIN or a server,
    // set those up first.
    bool ticked(const QString &row) const { return item(row)->property("checked").toBool(); }

    // The envelope's length for a payload of that one account, built and
    // sealed as the page does.
    qsizetype envelopeLength(const Profile &profile)
    {
        // These arguments have to match what the page passes when a single account is ticked and
        // the other switches stand as they opened. The session id is part of the payload, so the
        // test using this length must send to kSid as well.
        const HandoffPayload payload = QCoro::waitFor(
            buildHandoffPayload({profile}, std::nullopt, true, std::nullopt, false, true, kSid));
        return sealHandoff(payload.encode(), b64uDecode(_pub)).size();
    }

private Q_SLOTS:
    void initTestCase()
    {
        requireDisplay();
        // The script prints the secret and the public key in hex, parted by a space. If it fails,
        // the empty output splits into one empty entry, so the size check catches that too.
        const QList<QByteArray> keys = peer({u"keypair"_s, u"-"_s}, {}).trimmed().split(' ');
        QVERIFY2(keys.size() == 2, "PyNaCl (python3-nacl) made no key pair");
        // The secret stays in hex because it goes back to the script as an argument when an
        // envelope is opened; the public key is turned into the base64url form that the relay and
        // the page exchange.
        _secretHex = QString::fromLatin1(keys.at(0));
        _pub = b64uEncode(QByteArray::fromHex(keys.at(1)));
    }

    void init()
    {
        beginSettingsCase();
        _fake = std::make_unique<test::FakeMakerServer>();
        _relay = std::make_unique<test::FakeHandoffRelay>(*_fake);
        // start() returns an error text, so an empty string means that the server is up. The API
        // is made only after that, from the running server's base address.
        QCOMPARE(_fake->start(), QString());
        MakerApi::setInstanceForTest(std::make_unique<MakerApi>(_fake->base()));
    }

    // The reverse of init: the app side ends first, then the API that points at the server, then
    // the relay built on the server, and the server last.
    void cleanup()
    {
        endSettingsCase();
        MakerApi::setInstanceForTest(nullptr);
        _relay.reset();
        _fake.reset();
    }

    // The first character outside the alphabet is named, before a length
    // that is wrong; a well-formed code has no refusal.
    void codeRefusals()
    {
        const auto english = lookupAppLocalizations(QLocale(QLocale::English));
        const auto turkish = lookupAppLocalizations(QLocale(QLocale::Turkish));
        QCOMPARE(SendToTv::codeRefusal(*english, u"ABCOEFI"_s),
                 std::optional<QString>(u"Codes never contain the letter “O”. Check the code shown under the QR code."_s));
        // A digit has its own wording, apart from the one for letters.
        QCOMPARE(SendToTv::codeRefusal(*turkish, u"ABC1EFGH"_s),
                 std::optional<QString>(u"Kodlarda “1” rakamı bulunmaz. QR kodun altındaki kodu kontrol edin."_s));
        // Nine characters that are all allowed, so only the length is left to refuse.
        QCOMPARE(SendToTv::codeRefusal(*turkish, u"ABCDEFGHJ"_s),
                 std::optional<QString>(u"QR kodun altındaki 8 karakterlik kodu girin."_s));
        QCOMPARE(SendToTv::codeRefusal(*english, u"ABCDEFGH"_s), std::nullopt);
        QCOMPARE(SendToTv::codeRefusal(*english, u"23456789"_s), std::nullopt);
    }

    // A build without a server says so at the first lookup, and asks nothing.
    void withoutAService()
    {
        QVERIFY(start());
        openPage();
        // Swapped in once the page is open, so the missing address is met by the lookup and not by
        // the start-up.
        MakerApi::setInstanceForTest(std::make_unique<MakerApi>(QString()));
        typeCode(kCode);
        click(u"handoffCodeGo"_s);
        QTRY_COMPARE(shownText(u"handoffCodeError"_s),
                     u"This build of Zelvo Player has no device service, so it can't send to a TV or another device."_s);
        QVERIFY(shownItem(u"handoffConnect"_s));
        QCOMPARE(_fake->count(kInfo), 0);
    }

    // Typing shapes the code; a malformed one never reaches the relay; the
    // lookup's refusals come back under the field; any edit clears them.
    void codeEntryAndLookup()
    {
        QVERIFY(start());
        openPage();
        // Spaces and the typed hyphen are dropped, letters become capitals, the first eight are
        // kept (J and K fall away) and a hyphen goes in after the fourth. That makes nine
        // characters, so the cursor at 9 stands at the end.
        typeCode(u"ab cd-ef ghjk"_s);
        QCOMPARE(field()->property("text").toString(), u"ABCD-EFGH"_s);
        QCOMPARE(field()->property("cursorPosition").toInt(), 9);

        const QString check = u". Check the code shown under the QR code."_s;
        // Forbidden characters are not filtered out while typing: they stay in the field, which is
        // how the refusal can name them.
        const QList<std::pair<QString, QString>> refusals{
            {u"abcd efgo"_s, u"Codes never contain the letter “O”"_s + check},
            {u"abcd efgi"_s, u"Codes never contain the letter “I”"_s + check},
            {u"abcd efg0"_s, u"Codes never contain the digit “0”"_s + check},
            {u"1bcd efgh"_s, u"Codes never contain the digit “1”"_s + check},
            {u"abc"_s, u"Enter the 8-character code shown under the QR code."_s}};
        for (const auto &[typed, refused] : refusals) {
            typeCode(typed);
            click(u"handoffCodeGo"_s);
            QTRY_COMPARE(shownText(u"handoffCodeError"_s), refused);
            // A refusal gives the focus back to the field; the single letter typed after the loop
            // relies on this, as it is sent without a click.
            QVERIFY(field()->hasActiveFocus());
        }
        QCOMPARE(_fake->count(kInfo), 0);
        type(u"x"_s);
        QTRY_VERIFY(!shownItem(u"handoffCodeError"_s));

        const QString serverText = u"Something went wrong on the server. Try again."_s;
        // A lookup answer in the relay's form, with the three fields that the page checks left
        // open, so each row below can spoil one of them.
        const auto info = [this](const QString &sid, const QString &pub, const QString &state) {
            return QJsonDocument(QJsonObject{{u"sid"_s, sid}, {u"platform"_s, u"android-tv"_s},
                                             {u"state"_s, state}, {u"pub"_s, pub}})
                .toJson(QJsonDocument::Compact);
        };
        struct Answer {
            QByteArray body; // empty: the relay's own (no such session)
            QString error;
        };
        // A 32-byte key takes 43 base64url characters without padding. The first cut key is one
        // short; the second has "=" in the last place, so its length is right again and only the
        // character is wrong. The last row is well formed but no longer waiting.
        const QList<Answer> answers{
            {{}, u"No device is waiting with this code. Check it, or show a new code on the screen."_s},
            {info(u"short"_s, _pub, u"waiting"_s), serverText},
            {info(kSid, _pub.left(42), u"waiting"_s), serverText},
            {info(kSid, _pub.left(42) + u"="_s, u"waiting"_s), serverText},
            {info(kSid, _pub, u"sent"_s), u"Something was already sent to this code. Show a new code on the screen."_s},
        };
        for (const Answer &answer : answers) {
            _relay->clearScripts();
            if (!answer.body.isEmpty())
                _relay->script(u"info"_s, 0, {200, answer.body, 0});
            // Three rows running expect the same text. Typing clears the old message, so the
            // comparison cannot pass on it, and the count proves that this click asked the relay
            // exactly once.
            const int asked = _fake->count(kInfo);
            typeCode(kCode);
            click(u"handoffCodeGo"_s);
            QTRY_COMPARE(shownText(u"handoffCodeError"_s), answer.error);
            QVERIFY(shownItem(u"handoffConnect"_s));
            QCOMPARE(_fake->count(kInfo), asked + 1);
        }

        _relay->clearScripts();
        // Added only now, since the first row above needs a relay that knows no session. The same
        // code then leads to the form.
        addWaiting(kSid, kCode, u"android-tv"_s);
        toForm();
        QCOMPARE(shownText(u"handoffTarget"_s), u"Sending to: Android TV"_s);
        QVERIFY(shownItem(u"handoffNoAccounts"_s));
        QVERIFY(item(u"sendToTvColumn"_s)->width() <= 640);
    }

    // Opened with the receiver already known: its session is looked up by
    // id; one that is gone ends the page's start with nothing to retry.
    void openedWithATarget()
    {
        QVERIFY(start());
        addWaiting(kSid, kCode, u"ios"_s);
        // Pushes the page through the shell's own navigation with a target, which skips the code
        // step. The ids go into the script text unescaped, so they must hold no quotes or
        // backslashes.
        const auto push = [this](const QString &sid) {
            QString error;
            evaluateInShell(u"Nav.push(shell, \"SendToTvScreen\", {target: {sid: \"%1\", pub: \"%2\"}})"_s.arg(sid, _pub),
                            &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QTRY_COMPARE(topPage(), u"sendToTvScreen"_s);
            QTRY_VERIFY(!stack()->property("busy").toBool());
        };
        push(kSid);
        QTRY_VERIFY(shownItem(u"handoffForm"_s));
        QCOMPARE(shownText(u"handoffTarget"_s), u"Sending to: iPhone / iPad"_s);
        // The whole query is compared, so a lookup by id must not send a code along with it.
        QCOMPARE(_fake->logOf(kInfo).last().query, (QList<QPair<QString, QString>>{{u"sid"_s, kSid}}));

        click(u"pageBack"_s);
        // The first page has to be gone before the next push, or the wait for the top page would
        // be met at once by the old one.
        QTRY_VERIFY(topPage() != u"sendToTvScreen"_s);
        // No session has this id. The relay's refusal is worded here as an expired code, unlike
        // the answer to a mistyped one.
        push(u"Sid_gone_0000000"_s);
        QTRY_VERIFY(shownItem(u"handoffFailed"_s));
        QCOMPARE(shownText(u"handoffError"_s),
                 u"The code on the screen has expired. Show a new one and scan it again."_s);
        QVERIFY(!shownItem(u"handoffRetry"_s));
        QVERIFY(!shownItem(u"handoffEdit"_s));
        QVERIFY(shownItem(u"handoffAgain"_s));
    }

    // Every account starts ticked; only the ticked ones arrive; the status
    // poll then shows the receiver's answer.
    void sendsTheTickedAccounts()
    {
        QVERIFY(start());
        saveAccounts({Profile(u"x1"_s, u"Home"_s, u"http://tv.example:8080"_s, u"anna"_s, u"pw-1"_s),
                      Profile(u"m1"_s, u"Open list"_s, u"http://lists.example/get.m3u"_s, {}, {}, ProfileKind::m3u),
                      Profile(u"x2"_s, u"Work"_s, u"http://work.example"_s, u"bob"_s, u"pw-2"_s)});
        addWaiting(kSid, kCode, u"android-tv"_s);
        openPage();
        toForm();
        for (const QString &row : {u"handoffAccount-x1"_s, u"handoffAccount-m1"_s, u"handoffAccount-x2"_s})
            QVERIFY(ticked(row));
        // A playlist has no user name, so its kind stands in that place; in both subtitles the
        // address is cut down to the host, without port or path.
        QCOMPARE(item(u"handoffAccount-m1"_s)->property("subtitle").toString(), u"M3U • lists.example"_s);
        QCOMPARE(item(u"handoffAccount-x1"_s)->property("subtitle").toString(), u"anna • tv.example"_s);
        QVERIFY(ticked(u"handoffSettings"_s));
        // These rows appear only when there is something behind them, and here neither a PIN nor a
        // media server is set up.
        QVERIFY(!shownItem(u"handoffPin"_s));
        QVERIFY(!shownItem(u"handoffServers"_s));

        // Nothing ticked: nothing to send.
        for (const QString &row : {u"handoffAccount-x1"_s, u"handoffAccount-m1"_s, u"handoffAccount-x2"_s,
                                   u"handoffSettings"_s})
            click(row);
        QTRY_VERIFY(!shownItem(u"handoffSend"_s)->isEnabled());
        click(u"handoffAccount-x1"_s);
        click(u"handoffAccount-m1"_s);
        QTRY_VERIFY(shownItem(u"handoffSend"_s)->isEnabled());

        click(u"handoffSend"_s);
        QTRY_VERIFY(shownItem(u"handoffSent"_s));
        // The wording follows the receiver's platform: android-tv gets the remote, while the linux
        // receiver in the PIN test is called the other device.
        QCOMPARE(shownItem(u"handoffSent"_s)->property("message").toString(),
                 u"Sent. Accept it on the TV with the remote."_s);
        const QJsonObject payload = arrived();
        QCOMPARE(accountNames(payload), (QStringList{u"Home"_s, u"Open list"_s}));
        QCOMPARE(payload.value(u"sid"_s).toString(), kSid);
        // The settings switch stayed off.
        QVERIFY(payload.value(u"settings"_s).toObject().isEmpty());

        // The receiver's answer is written straight into the relay's session; the page can learn
        // of it only through its next status poll, hence the longer wait.
        _relay->sessions[kSid].st = u"received"_s;
        QTRY_VERIFY_WITH_TIMEOUT(shownItem(u"handoffReceived"_s), 10000);
        QCOMPARE(shownText(u"handoffReceived"_s), u"Received on the TV ✓"_s);
        click(u"handoffDone"_s);
        QTRY_COMPARE(depth(), _settingsDepth);
    }

    // With a PIN set the first Send asks once; the resend after a lost
    // answer is the same envelope, asks nothing, and "already sent" counts
    // as delivered. Polling errors keep polling; a refusal offers only the
    // start over, after which the PIN is asked again.
    void pinOnceAndTheSameEnvelopeAgain()
    {
        QVERIFY(start());
        saveAccounts({Profile(u"x1"_s, u"Home"_s, u"http://tv.example:8080"_s, u"anna"_s, u"pw-1"_s)});
        addWaiting(kSid, kCode, u"linux"_s);
        // Set before the page opens, so that the form has its PIN row from the start.
        QCoro::waitFor(AdultLock::instance().setPin(kPin));
        openPage();
        toForm();
        QVERIFY(shownItem(u"handoffPin"_s));

        // Qt sends again once when a kept connection closes: lose them all.
        for (int n = 1; n <= 6; ++n)
            _fake->dropNth(kSend, n);
        click(u"handoffSend"_s);
        enterPin();
        QTRY_VERIFY_WITH_TIMEOUT(shownItem(u"handoffFailed"_s), 20000);
        QCOMPARE(shownText(u"handoffError"_s),
                 u"Couldn't reach Zelvo Player's server. Check the internet connection and try again."_s);
        QVERIFY(shownItem(u"handoffRetry"_s));
        QVERIFY(!shownItem(u"handoffEdit"_s));
        QVERIFY(shownItem(u"handoffAgain"_s));

        // As though the lost one had reached the relay.
        _fake->clearFaults();
        // Taken before the retry, so the count afterwards can show that it added just one request.
        const QStringList lost = sentBlobs();
        QVERIFY(!lost.isEmpty());
        // The relay now holds the envelope, so the retry is answered as already sent. The page
        // must show that as delivered, not as an error.
        _relay->sessions[kSid].blob = lost.first();
        click(u"handoffRetry"_s);
        QTRY_VERIFY(shownItem(u"handoffSent"_s));
        QVERIFY(!item(u"adultPinField"_s));
        QCOMPARE(shownItem(u"handoffSent"_s)->property("message").toString(), u"Sent. Accept it on the other device."_s);
        const QStringList blobs = sentBlobs();
        QCOMPARE(blobs.size(), lost.size() + 1);
        // One distinct envelope over all posts, the lost ones included: the retry reused the
        // sealed text and did not build another.
        QCOMPARE(QSet<QString>(blobs.begin(), blobs.end()).size(), 1);
        QCOMPARE(accountNames(arrived()), QStringList{u"Home"_s});

        const int polled = _fake->count(kStatus);
        // Requests are numbered from one, so this makes the very next poll fail with a server
        // error.
        _fake->failNth(kStatus, polled + 1, 500);
        QTRY_VERIFY_WITH_TIMEOUT(_fake->count(kStatus) >= polled + 1, 10000);
        QVERIFY(shownItem(u"handoffSent"_s));
        // Only a poll made after the failed one can bring this state to the page, which proves
        // that the polling went on.
        _relay->sessions[kSid].st = u"failed"_s;
        QTRY_VERIFY_WITH_TIMEOUT(shownItem(u"handoffFailed"_s), 10000);
        QCOMPARE(shownText(u"handoffError"_s), u"The device refused it, or couldn't read it."_s);
        QVERIFY(!shownItem(u"handoffRetry"_s));
        QVERIFY(!shownItem(u"handoffEdit"_s));

        click(u"handoffAgain"_s);
        QTRY_VERIFY(shownItem(u"handoffConnect"_s));
        QCOMPARE(field()->property("text").toString(), QString());
        // The first session is used up, so the start over needs a receiver with a new id and a new
        // code.
        addWaiting(u"Sid_second_00002"_s, u"HJKLMNPQ"_s, u"linux"_s);
        toForm(u"HJKLMNPQ"_s);
        QVERIFY(ticked(u"handoffAccount-x1"_s));
        const int sends = _fake->count(kSend);
        click(u"handoffSend"_s);
        // The PIN passed for the first send does not carry over to the new start. Cancelling goes
        // back to the form, and nothing is posted.
        QTRY_VERIFY(shownItem(u"adultPinCancel"_s));
        click(u"adultPinCancel"_s);
        QTRY_VERIFY(!item(u"adultPinField"_s));
        QVERIFY(shownItem(u"handoffForm"_s));
        QCOMPARE(_fake->count(kSend), sends);
    }

    // Turning the PIN off asks first (a cancel keeps it on); once passed,
    // neither the switch nor Send asks again. Leaving the page stops the
    // poll.
    void pinSwitchAsksToTurnOff()
    {
        QVERIFY(start());
        saveAccounts({Profile(u"x1"_s, u"Home"_s, u"http://tv.example:8080"_s, u"anna"_s, u"pw-1"_s)});
        addWaiting(kSid, kCode, u"tizen"_s);
        QCoro::waitFor(AdultLock::instance().setPin(kPin));
        openPage();
        toForm();
        QVERIFY(ticked(u"handoffPin"_s));

        click(u"handoffPin"_s);
        QTRY_VERIFY(shownItem(u"adultPinCancel"_s));
        click(u"adultPinCancel"_s);
        QTRY_VERIFY(!item(u"adultPinField"_s));
        QVERIFY(ticked(u"handoffPin"_s));

        click(u"handoffPin"_s);
        enterPin();
        QTRY_VERIFY(!ticked(u"handoffPin"_s));
        // On and off once more after the PIN has been passed; a dialog opened by either click
        // would keep the switch from changing or be caught by the check that follows.
        click(u"handoffPin"_s);
        QTRY_VERIFY(ticked(u"handoffPin"_s));
        click(u"handoffPin"_s);
        QTRY_VERIFY(!ticked(u"handoffPin"_s));
        QVERIFY(!item(u"adultPinField"_s));

        click(u"handoffSend"_s);
        QTRY_VERIFY(shownItem(u"handoffSent"_s));
        QVERIFY(!item(u"adultPinField"_s));
        const QJsonObject payload = arrived();
        QCOMPARE(accountNames(payload), QStringList{u"Home"_s});
        // A missing key would read as undefined, which isNull() does not accept, so the payload
        // has to carry the key with an explicit null.
        QVERIFY(payload.value(u"adult"_s).isNull());
        QCOMPARE(payload.value(u"settings"_s)[u"autoRefresh"], QJsonValue(false));

        // At least one poll must have come in before leaving; otherwise an unchanged count would
        // say nothing about the timer having stopped.
        QTRY_VERIFY_WITH_TIMEOUT(_fake->count(kStatus) >= 1, 10000);
        click(u"pageBack"_s);
        QTRY_COMPARE(depth(), _settingsDepth);
        const int polled = _fake->count(kStatus);
        // More than one interval: a live timer would have asked again.
        QTest::qWait(2600);
        QCOMPARE(_fake->count(kStatus), polled);
    }

    // The largest envelope the relay takes is sent; one more byte of
    // payload is refused here, with "Change what to send", and the next
    // send seals anew.
    void envelopeSizeLimit()
    {
        QVERIFY(start());
        const QString url = u"http://tv.example:8080"_s;
        // Only the password's length varies. The ids are one letter each and the name is that
        // letter in capitals, so accounts a and b with equal passwords give payloads of equal
        // length.
        const auto account = [&](const QString &id, qsizetype length) {
            return Profile(id, id.toUpper(), url, u"u"_s, QString(length, u'p'));
        };
        qsizetype low = 100000;
        qsizetype high = 160000;
        // The search needs a low end that fits and a high end that does not. Each round keeps this
        // true while halving the gap, starting with 130000, and it ends when the two are
        // neighbours, after about 16 rounds.
        QVERIFY(envelopeLength(account(u"b"_s, low)) <= HandoffKeyPair::kMaxEnvelope);
        QVERIFY(envelopeLength(account(u"b"_s, high)) > HandoffKeyPair::kMaxEnvelope);
        while (high - low > 1) {
            const qsizetype middle = (low + high) / 2;
            (envelopeLength(account(u"b"_s, middle)) <= HandoffKeyPair::kMaxEnvelope ? low : high) = middle;
        }
        // Account a has the longest password that still fits and b has one character more. The
        // lengths were measured on b alone, which holds for a because their ids are equally long.
        saveAccounts({account(u"a"_s, low), account(u"b"_s, high)});
        addWaiting(kSid, kCode, u"android"_s);
        openPage();
        toForm();

        // Leaves only b ticked, as the envelope was measured for a single account.
        click(u"handoffAccount-a"_s);
        QTRY_VERIFY(!ticked(u"handoffAccount-a"_s));
        click(u"handoffSend"_s);
        QTRY_VERIFY(shownItem(u"handoffFailed"_s));
        QCOMPARE(shownText(u"handoffError"_s),
                 u"What you ticked is too big to send at once. Untick some accounts or the Home Media servers."_s);
        // The refusal comes from the page itself, before any request. Sending the same again could
        // not help, so there is no retry.
        QCOMPARE(_fake->count(kSend), 0);
        QVERIFY(!shownItem(u"handoffRetry"_s));

        click(u"handoffEdit"_s);
        QTRY_VERIFY(shownItem(u"handoffForm"_s));
        // The form comes back with the earlier choice, a off and b on, so these two clicks swap
        // them.
        click(u"handoffAccount-a"_s);
        click(u"handoffAccount-b"_s);
        QTRY_VERIFY(!ticked(u"handoffAccount-b"_s));
        click(u"handoffSend"_s);
        QTRY_VERIFY(shownItem(u"handoffSent"_s));
        QCOMPARE(_fake->count(kSend), 1);
        QVERIFY(sentBlobs().first().size() <= HandoffKeyPair::kMaxEnvelope);
        QCOMPARE(accountNames(arrived()), QStringList{u"A"_s});
    }

    // A failure that is no relay error (a server password that cannot be
    // read) still ends the send, with Try again.
    void failureWhileBuilding()
    {
        auto store = std::make_unique<UnreadableStore>(_serverStorage);
        // The service takes over the store below; this plain pointer is kept to fill it and is
        // valid only as long as that service keeps it.
        UnreadableStore *servers = store.get();
        MediaSourceService::setInstanceForTest(std::make_unique<MediaSourceService>(std::move(store)));
        MediaConnection nas = MediaSourceService::blank(MediaSourceType::webdav);
        nas.name = u"NAS"_s;
        nas.host = u"127.0.0.1"_s;
        // The store is loaded and filled before the app starts, so the server is already there
        // when the page decides on its rows.
        QCoro::waitFor(servers->load());
        QCoro::waitFor(servers->upsert(nas, u"secret"_s));
        addWaiting(kSid, kCode, u"android-tv"_s);
        QVERIFY(start());
        openPage();
        toForm();
        QVERIFY(shownItem(u"handoffServers"_s));
        // Media servers start unticked, unlike the accounts, so the failing password read comes
        // into play only once the row is ticked.
        QVERIFY(!ticked(u"handoffServers"_s));
        click(u"handoffServers"_s);
        QTRY_VERIFY(ticked(u"handoffServers"_s));

        click(u"handoffSend"_s);
        QTRY_VERIFY(shownItem(u"handoffFailed"_s));
        QCOMPARE(shownText(u"handoffError"_s), u"Something went wrong on the server. Try again."_s);
        QVERIFY(shownItem(u"handoffRetry"_s));
        // The exception came while the payload was being put together, so no request was made; the
        // general server text is shown all the same.
        QCOMPARE(_fake->count(kSend), 0);
    }
};

ZELVO_TEST_FUNCTION(tst_sendtotv)(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    prepareProcess(app);
    SendToTvTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sendtotv.moc"
} // namespace tst_sendtotv
