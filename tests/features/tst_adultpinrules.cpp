// The PIN dialogs' rules without a view: the wait line in both languages
// and what "Forgot PIN" offers for the saved and open accounts.
#include "features/adultfixture.h"
#include "features/adult/adultpinrules.h"
#include "features/adult/adultpintexts.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_adultpinrules {

using namespace zelvo;
using zelvo::test::AdultFixture;
using Kind = ForgotPinPlan::Kind;

namespace {

// The login is inside the link's query, which is what gives this account a secret. Passing a blank
// url instead makes an M3U account with nothing to prove.
Profile m3u(const QString &url = QStringLiteral("http://p.example/get.php?username=u&password=s"))
{
    return Profile(QStringLiteral("m1"), QStringLiteral("Home"), url, {}, {}, ProfileKind::m3u);
}

// Here the secret is a field of its own, so an empty password gives an account that cannot prove
// anything.
Profile xtream(const QString &password)
{
    return Profile(QStringLiteral("x1"), QStringLiteral("Server"), QStringLiteral("http://x.example"),
                   QStringLiteral("u"), password);
}

} // namespace

// Qt Test runs each "_data" slot first and then calls the slot of the same name once per row, so
// the column names there must match the QFETCH names.
class AdultPinRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void waitText_data()
    {
        QTest::addColumn<qint64>("remainingMs");
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << qint64(30'000) << false << "Too many wrong tries. Try again in 30 s.";
        // The seconds are rounded up, so the line never promises a try too early: 29'001 ms reads
        // 30 s, and the last millisecond reads 1 s, not 0 s.
        QTest::newRow("rounded up") << qint64(29'001) << false << "Too many wrong tries. Try again in 30 s.";
        QTest::newRow("last ms") << qint64(1) << false << "Too many wrong tries. Try again in 1 s.";
        QTest::newRow("turkish") << qint64(1'500) << true
                                 << QStringLiteral("Çok fazla yanlış deneme. 2 sn sonra yeniden deneyin.");
    }

    void waitText()
    {
        QFETCH(qint64, remainingMs);
        QFETCH(bool, turkish);
        QFETCH(QString, text);
        QCOMPARE(adultPinWaitText(remainingMs, turkish), text);
    }

    void forgotPlan_data()
    {
        QTest::addColumn<QList<Profile>>("saved");
        QTest::addColumn<bool>("openFirst");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("acceptsLink");
        QTest::addColumn<bool>("mixedKinds");
        // The kind travels as an int, so the enum needs no metatype registration; forgotPlan()
        // casts its result the same way before comparing.
        const auto row = [](const char *name, QList<Profile> saved, bool openFirst, Kind kind,
                            const QString &message = {}, bool link = false, bool mixed = false) {
            QTest::newRow(name) << saved << openFirst << int(kind) << message << link << mixed;
        };
        // openFirst has to stay false for an empty list, because forgotPlan() takes saved.first()
        // when it is set.
        row("no account", {}, false, Kind::reset);
        // Accounts exist but none has a secret, and a link of one blank counts as none. The plan
        // is then info, not the reset offered when there is no account at all.
        row("accounts without a secret", {xtream(QString()), m3u(QStringLiteral(" "))}, false, Kind::info);
        // The saved password account has a secret too, yet the message names just the open one and
        // mixedKinds stays false: an open account with a secret is the sole one asked about.
        row("the open M3U account", {m3u(), xtream(QStringLiteral("pw"))}, true, Kind::recover,
            QStringLiteral("To remove the PIN, enter the M3U link of the IPTV account Home."), true);
        row("the open password account", {xtream(QStringLiteral("pw"))}, true, Kind::recover,
            QStringLiteral("To remove the PIN, enter the password of the IPTV account Server."));
        row("password accounts, none open", {xtream(QStringLiteral("pw"))}, false, Kind::recover,
            QStringLiteral("To remove the PIN, enter the password of one of your saved IPTV accounts."));
        // mixedKinds needs a secret of both kinds. The last row shows the same message with
        // mixedKinds false, since its password account is empty and the link alone can prove
        // anything.
        row("both kinds, none open", {xtream(QStringLiteral("pw")), m3u()}, false, Kind::recover,
            QStringLiteral("To remove the PIN, enter the password or the M3U link of one of your saved IPTV "
                           "accounts."),
            true, true);
        // An open account without a secret: the saved ones are asked for,
        // even when only one of them has a secret.
        row("the open account has no secret", {xtream(QString()), m3u()}, true, Kind::recover,
            QStringLiteral("To remove the PIN, enter the password or the M3U link of one of your saved IPTV "
                           "accounts."),
            true);
    }

    void forgotPlan()
    {
        QFETCH(QList<Profile>, saved);
        QFETCH(bool, openFirst);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(bool, acceptsLink);
        QFETCH(bool, mixedKinds);
        AdultFixture f;
        f.saved = saved;
        // The open account is a copy of the first saved one, so the order of the list in a row
        // decides which account is open.
        if (openFirst)
            f.open = saved.first();
        const ForgotPinPlan plan = forgotPinPlan(&f.lock);
        QCOMPARE(int(plan.kind), kind);
        QCOMPARE(plan.message, message);
        QCOMPARE(plan.acceptsLink, acceptsLink);
        QCOMPARE(plan.mixedKinds, mixedKinds);
    }

    // Without a lock nothing is known about PIN or accounts, so the plan must not offer a reset.
    void forgotPlanWithoutALock() { QCOMPARE(int(forgotPinPlan(nullptr).kind), int(Kind::info)); }
};

ZELVO_TEST_GUILESS_MAIN(AdultPinRulesTest)

#include "tst_adultpinrules.moc"
} // namespace tst_adultpinrules
