// A forgotten PIN removed by proving an account's password or playlist link.
#include "features/adultfixture.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_adultrecovery {

using namespace zelvo;
using zelvo::test::AdultFixture;
using Status = SecureStorage::Status;

namespace {

// The ids have defaults because most rows use one account; a test that mixes accounts passes its
// own ids to keep them apart.
Profile m3u(const QString &url, const QString &id = QStringLiteral("m"))
{
    return Profile(id, QStringLiteral("List"), url, {}, {}, ProfileKind::m3u);
}

Profile xtream(const QString &password, const QString &id = QStringLiteral("x"))
{
    return Profile(id, QStringLiteral("Server"), QStringLiteral("http://tv.host"), QStringLiteral("u"), password);
}

// The password is stored percent-encoded: p%40ss in the link stands for p@ss. That makes the
// encoded and the plain form distinguishable in the rows below.
const QString kLink = QStringLiteral("http://iptv.example.com/path/list/?user=al&password=p%40ss");

// Runs the recovery coroutine to its end, so the tests can compare the outcome in one line.
PinCheck recovered(AdultFixture &f, const QString &text)
{
    return QCoro::waitFor(f.lock.recover(text));
}

} // namespace

class AdultRecoveryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensWith_data()
    {
        QTest::addColumn<Profile>("profile");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        const Profile list = m3u(kLink);
        QTest::newRow("the link") << list << kLink << true;
        // Scheme and host are compared without regard to case, and port 80 equals no port for
        // http. The path and query here are unchanged.
        QTest::newRow("scheme and host case, default port")
            << list << "HTTP://IPTV.Example.COM:80/path/list/?user=al&password=p%40ss" << true;
        // The order of the query items and the number of slashes at the end of the path do not
        // matter, but the items themselves must all match.
        QTest::newRow("reordered query, no trailing /")
            << list << "http://iptv.example.com/path/list?password=p%40ss&user=al" << true;
        QTest::newRow("extra trailing /") << list << "http://iptv.example.com/path/list///?user=al&password=p%40ss"
                                          << true;
        // Blanks around the text are dropped, and so is everything from the pipe on, since players
        // append request headers to a link that way.
        QTest::newRow("blanks and pipe headers") << list << "  " + kLink + "|User-Agent=Box  " << true;
        // For an M3U account the password alone is enough, in its decoded form and with blanks
        // trimmed. The next row shows that the encoded spelling is refused.
        QTest::newRow("password value alone") << list << " p@ss " << true;
        QTest::newRow("password still encoded") << list << "p%40ss" << false;
        // The address alone proves nothing: without user and password in the query the link must
        // not open the lock.
        QTest::newRow("link without its query") << list << "http://iptv.example.com/path/list" << false;
        QTest::newRow("other password") << list << "http://iptv.example.com/path/list/?user=al&password=x" << false;
        QTest::newRow("empty") << list << "" << false;
        QTest::newRow("no password in link") << m3u(QStringLiteral("http://h.tv/list.m3u")) << "list.m3u" << false;
        // Both sides are empty once trimmed. An equal comparison must not count as proof, or a
        // blank entry would remove the PIN.
        QTest::newRow("account without link") << m3u(QStringLiteral("  ")) << "  " << false;
        QTest::newRow("xtream password") << xtream(QStringLiteral("pa ss")) << "pa ss" << true;
        // An Xtream password is compared exactly, because a blank may belong to it. This differs
        // from the trimming done for M3U accounts.
        QTest::newRow("xtream, trailing blank") << xtream(QStringLiteral("pa ss")) << "pa ss " << false;
        QTest::newRow("xtream, empty password") << xtream(QString()) << "" << false;
    }
    void opensWith()
    {
        QFETCH(Profile, profile);
        QFETCH(QString, text);
        QFETCH(bool, opens);
        QCOMPARE(AdultLock::opensWith(profile, text), opens);
    }

    // Asks whether a text, such as a guide address, would give away the password in an account's
    // M3U link.
    void showsSecretOf_data()
    {
        QTest::addColumn<Profile>("profile");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shows");
        // The decoded password is ab&cd, so the encoded and plain forms differ and both have to be
        // found.
        const Profile list = m3u(QStringLiteral("http://h.tv/get.php?username=u&password=ab%26cd"));
        QTest::newRow("guide with the password encoded")
            << list << "http://h.tv/xmltv.php?username=u&password=ab%26cd" << true;
        QTest::newRow("guide with the password plain") << list << "http://h.tv/x?p=ab&cd" << true;
        // %zz is no valid escape, so the text cannot be decoded reliably. It counts as showing the
        // secret, to be cautious; the later row without a password in the link has nothing to show
        // and stays false.
        QTest::newRow("broken escape") << list << "http://h.tv/x?p=%zz" << true;
        QTest::newRow("the link itself") << list << "http://h.tv/get.php?password=ab%26cd&username=u" << true;
        QTest::newRow("other guide") << list << "http://epg.other/guide.xml" << false;
        QTest::newRow("empty") << list << "  " << false;
        QTest::newRow("link without password") << m3u(QStringLiteral("http://h.tv/list.m3u"))
                                               << "http://h.tv/x?p=%zz" << false;
        // The answer is about M3U links: for an Xtream account even the exact password gives
        // false.
        QTest::newRow("xtream account") << xtream(QStringLiteral("ab&cd")) << "ab&cd" << false;
    }
    void showsSecretOf()
    {
        QFETCH(Profile, profile);
        QFETCH(QString, text);
        QFETCH(bool, shows);
        QCOMPARE(AdultLock::showsSecretOf(profile, text), shows);
    }

    void recoverWithoutAccountsIsNotCounted()
    {
        AdultFixture f;
        QCoro::waitFor(f.lock.setPin(QStringLiteral("1234")));
        // Six tries are more than the five that start a wait in
        // recoverFromSavedAccountsCountsFailures(). With no account to prove, none of them may
        // count.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(recovered(f, QStringLiteral("anything")), PinCheck::wrong);
        QVERIFY(!f.lock.waitLeft());
        // False with no accounts at all, true once there are accounts and none has a secret. This
        // is the same line that separates reset from info in the "Forgot PIN" plan.
        QVERIFY(!f.lock.accountsWithoutPassword());

        f.saved = {xtream(QString()), m3u(QString())};
        QVERIFY(f.lock.accountsWithoutPassword());
        // The entry equals the empty secrets of both accounts, and still the PIN must survive.
        QCOMPARE(recovered(f, QString()), PinCheck::wrong);
        QVERIFY(f.lock.hasPin());
    }

    void recoverTriesOnlyTheOpenAccountWhenItQualifies()
    {
        AdultFixture f;
        f.settings.setShowAdult(true);
        QCoro::waitFor(f.lock.setPin(QStringLiteral("1234")));
        // The launch option is set before load(), so the gate check at the end covers a session
        // that asks for the PIN at launch.
        f.lock.setPinAtLaunch(true);
        QCoro::waitFor(f.lock.load());
        // Both saved accounts have secrets of their own, but the open account qualifies and so
        // replaces them: one recovery account, and "other-pass" is wrong.
        f.saved = {xtream(QStringLiteral("other-pass"), QStringLiteral("a")), m3u(kLink)};
        f.open = xtream(QStringLiteral("open-pass"), QStringLiteral("o"));

        QCOMPARE(f.lock.recoveryAccounts().size(), 1);
        QCOMPARE(recovered(f, QStringLiteral("other-pass")), PinCheck::wrong);
        QCOMPARE(recovered(f, QStringLiteral("open-pass")), PinCheck::ok);
        QVERIFY(!f.lock.hasPin());
        QVERIFY(!f.lock.gateRaised());
        QVERIFY(f.settings.showAdult()); // content stays as the setting says
    }

    void recoverFromSavedAccountsCountsFailures()
    {
        AdultFixture f;
        QCoro::waitFor(f.lock.setPin(QStringLiteral("1234")));
        f.open = xtream(QString(), QStringLiteral("o")); // no secret of its own
        f.saved = {xtream(QStringLiteral("other-pass"), QStringLiteral("a")), m3u(kLink)};
        // The open account has no secret, so recovery falls back to the saved ones and either of
        // them may prove the owner.
        QCOMPARE(f.lock.recoveryAccounts().size(), 2);
        // Four failures answer wrong and the fifth starts the wait. During it even the correct
        // password is answered with wait, so an entry made then tells nothing about its
        // correctness.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(recovered(f, QStringLiteral("nope")), PinCheck::wrong);
        QCOMPARE(recovered(f, QStringLiteral("nope")), PinCheck::wait);
        QCOMPARE(recovered(f, QStringLiteral("p@ss")), PinCheck::wait);
        // The lock reads its time from the fixture, in milliseconds; moving it on by 30 s ends the
        // wait without sleeping.
        f.now += 30'000;

        // Proven, but the record cannot be deleted: the PIN stays and the caller hears it.
        f.memory.failRemoves = Status::error;
        // caught() puts the exception into this variable and yields a false result, so both the
        // failure and its reason can be checked.
        std::optional<AdultPinError> error;
        QVERIFY(!QCoro::waitFor(zelvo::test::caught(f.lock.recover(QStringLiteral("p@ss")), &error)));
        QCOMPARE(error->reason(), AdultPinError::Reason::storage);
        QVERIFY(f.lock.hasPin());

        // The retry goes through at once, so the storage failure did not start a new wait. It also
        // uses the whole link, where the attempt before used the password alone.
        f.memory.failRemoves.reset();
        QCOMPARE(recovered(f, kLink), PinCheck::ok);
        QVERIFY(!f.lock.hasPin());
    }

    void resetWithoutAccounts()
    {
        AdultFixture f;
        QVERIFY(!QCoro::waitFor(f.lock.resetWithoutAccounts())); // no PIN
        QCoro::waitFor(f.lock.setShowAdult(true));
        QCoro::waitFor(f.lock.setPin(QStringLiteral("1234")));
        // An account without a secret still blocks the reset: what counts is that a saved account
        // exists, not whether it can prove anything.
        f.saved = {xtream(QString())};
        QVERIFY(!QCoro::waitFor(f.lock.resetWithoutAccounts()));
        QVERIFY(f.lock.hasPin());
        QVERIFY(f.settings.showAdult());

        f.saved.clear();
        // Nobody has proven anything here, so removing the PIN also turns "showAdult" off. A
        // recovery through an account leaves that setting on.
        QVERIFY(QCoro::waitFor(f.lock.resetWithoutAccounts()));
        QVERIFY(!f.lock.hasPin());
        QVERIFY(!f.settings.showAdult());
        QVERIFY(!f.settings.adultPinSet());
    }
};

ZELVO_TEST_GUILESS_MAIN(AdultRecoveryTest)

#include "tst_adultrecovery.moc"
} // namespace tst_adultrecovery
