// What one row of the account list shows: the initial by the language's
// upper-case rule and the second line with the server's host.
#include "support/testmain.h"
#include "ui/accounts/accountrows.h"
#include "l10n/applocalizations.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_accountrows {

using namespace zelvo;

namespace {

L10nPtr catalogue(bool turkish)
{
    return lookupAppLocalizations(QLocale(turkish ? QLocale::Turkish : QLocale::English));
}

} // namespace

class AccountRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QString>("initial");
        QTest::newRow("empty") << "" << false << "?";
        QTest::newRow("iptv, English") << "iptv" << false << "I";
        QTest::newRow("iptv, Turkish") << "iptv" << true << "İ";
        QTest::newRow("dotless ı, Turkish") << "ışık" << true << "I";
        QTest::newRow("a whole grapheme") << QStringLiteral("e\u0301v") << false << QStringLiteral("E\u0301");
        QTest::newRow("outside the basic plane") << QStringLiteral("\U0001F4FA TV") << false
                                                 << QStringLiteral("\U0001F4FA");
    }
    void initial()
    {
        QFETCH(QString, name);
        QFETCH(bool, turkish);
        QFETCH(QString, initial);
        QCOMPARE(accountInitial(name, *catalogue(turkish)), initial);
    }

    void secondLine_data()
    {
        QTest::addColumn<bool>("m3u");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("line");
        QTest::newRow("xtream") << false << "http://tv.example:8080" << "user" << "user • tv.example";
        QTest::newRow("xtream without a scheme") << false << "Tv.Example:8080/" << "u" << "u • tv.example";
        QTest::newRow("xtream, a pasted API link") << false << "https://h.example/player_api.php?x=1" << "u"
                                                   << "u • h.example";
        QTest::newRow("xtream, not an address") << false << "http://exa mple" << "user" << "user";
        QTest::newRow("m3u") << true << "http://list.example/a.m3u" << "" << "M3U • list.example";
        QTest::newRow("m3u without a host") << true << "file:///home/me/list.m3u" << "" << "M3U • ";
    }
    void secondLine()
    {
        QFETCH(bool, m3u);
        QFETCH(QString, url);
        QFETCH(QString, username);
        QFETCH(QString, line);
        const Profile profile(QStringLiteral("p1"), QStringLiteral("A"), url, username, QStringLiteral("pw"),
                              m3u ? ProfileKind::m3u : ProfileKind::xtream);
        QCOMPARE(accountSecondLine(profile), line);
    }
};

ZELVO_TEST_GUILESS_MAIN(AccountRowsTest)

#include "tst_accountrows.moc"
} // namespace tst_accountrows
