// The outside-access texts and address rules, and askOutsideUse's steps with
// scripted sheets: which sheet follows which answer and what is returned.
#include "features/remoteaccess/outsideaccess.h"
#include "support/homenet/awaited.h"
#include "support/testmain.h"

#include <QTest>

namespace tst_outsideaccess {

using namespace zelvo;
using zelvo::test::awaited;

// Sheets that answer from queues and record what they were shown.
struct Script {
    // An empty entry plays closing the sheet. takeFirst needs a non-empty list, so a test must
    // queue an answer for each sheet it expects to open; a sheet that opens unexpectedly finds its
    // queue empty.
    QList<std::optional<_ReachPick>> picks;
    QList<std::optional<OutsideLogin>> logins;
    QStringList shown;

    // The lambdas hold a pointer to this Script, so it must outlive the returned sheets and the
    // task that uses them.
    OutsideSheets sheets()
    {
        OutsideSheets s;
        // A plain lambda rather than a coroutine: it records the call and takes the answer at
        // once, and only the finished value travels in the task.
        s.reach = [this](QString address, std::optional<MediaReach> current,
                         bool signedIn) -> QCoro::Task<std::optional<_ReachPick>> {
            shown.append(QStringLiteral("reach %1 %2 %3")
                             .arg(address, current ? wireName(*current) : QStringLiteral("-"),
                                  signedIn ? QStringLiteral("signedIn") : QStringLiteral("new")));
            return answer(picks.takeFirst());
        };
        s.signIn = [this](QString address, std::optional<QString> user) -> QCoro::Task<std::optional<OutsideLogin>> {
            shown.append(QStringLiteral("signIn %1 %2").arg(address, user.value_or(QStringLiteral("-"))));
            return answer(logins.takeFirst());
        };
        return s;
    }

    template <typename T>
    static QCoro::Task<T> answer(T value)
    {
        co_return value;
    }
};

// Without a reach the server has its home address only. With one, even inside, it also stores an
// endpoint, which lets texts() check that the tag follows the reach and not the endpoint.
MediaConnection server(std::optional<MediaReach> reach)
{
    MediaConnection c;
    c.id = QStringLiteral("s1");
    c.name = QStringLiteral("NAS");
    c.type = MediaSourceType::webdav;
    c.host = QStringLiteral("192.168.7.20");
    c.port = 5005;
    if (reach) {
        c.outside = RemoteEndpoint {QStringLiteral("https://nas.example.net/webdav/"), QStringLiteral("alice"),
                                    QStringLiteral("server_secret_s1_out")};
        c.reach = *reach;
    }
    return c;
}

// Address and user differ from the endpoint in server(), so a check can tell a new login from the
// stored one.
const OutsideLogin kLogin {QStringLiteral("https://nas.example.net:5006/"), QStringLiteral("bob"), QStringLiteral("pw")};

class OutsideAccessTest : public QObject {
    Q_OBJECT

private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed");
        QTest::newRow("bare host") << " nas.example.net " << "https://nas.example.net/";
        QTest::newRow("path gets a slash") << "nas.example.net/webdav" << "https://nas.example.net/webdav/";
        QTest::newRow("port kept") << "https://nas.example.net:5006/dav/" << "https://nas.example.net:5006/dav/";
        QTest::newRow("443 written stays") << "https://nas.example.net:443" << "https://nas.example.net:443/";
        // The path /a also gets its closing slash, so this row covers two rules at once.
        QTest::newRow("user, query, fragment dropped")
            << "https://u:p@nas.example.net/a?x=1#f" << "https://nas.example.net/a/";
        QTest::newRow("http") << "http://nas.example.net/" << "<none>";
        QTest::newRow("HTTP") << "HTTP://nas.example.net/" << "<none>";
        QTest::newRow("ftp") << "ftp://nas.example.net/" << "<none>";
        QTest::newRow("no host") << "https:///webdav/" << "<none>";
        QTest::newRow("empty") << "  " << "<none>";
    }

    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        QCOMPARE(parseOutsideAddress(text).value_or(QStringLiteral("<none>")), parsed);
        // Only the "http" and "HTTP" rows expect true here: ftp and a missing host are refused by
        // the parser but do not count as cleartext. The expected value is worked out from the text
        // itself, trimmed and lowercased.
        QCOMPARE(isCleartextAddress(text), text.trimmed().toLower().startsWith(QLatin1String("http://")));
    }

    void texts()
    {
        const L10nPtr en = lookupAppLocalizations(QLocale(QLocale::English));
        const L10nPtr tr = lookupAppLocalizations(QLocale(QLocale::Turkish));
        QCOMPARE(remoteCheckError(*en, WebdavCheck::badLogin), QStringLiteral("Wrong user name or password."));
        QCOMPARE(remoteCheckError(*tr, WebdavCheck::unreachable),
                 QStringLiteral("Bu adrese ulaşılamıyor. Adresi ve internet bağlantınızı kontrol edip tekrar deneyin."));
        QCOMPARE(remoteReachTag(*en, server(MediaReach::both)), QStringLiteral("Home + Outside"));
        QCOMPARE(remoteReachTag(*tr, server(MediaReach::outside)), QStringLiteral("Dışarıda"));
        // Reached inside: no tag, even with an endpoint stored.
        QCOMPARE(remoteReachTag(*en, server(MediaReach::inside)), std::nullopt);
        QCOMPARE(remoteReachTag(*en, server(std::nullopt)), std::nullopt);
    }

    void newServerSignsInForOutside()
    {
        Script script;
        // The two picks differ so that the result shows which one counts: the outside pick is
        // dropped with the closed sign-in sheet, and both is the one returned.
        script.picks = {_ReachPick {MediaReach::outside}, _ReachPick {MediaReach::both}};
        script.logins = {std::nullopt, kLogin};
        const auto use = awaited(askOutsideUse(script.sheets(), server(std::nullopt),
                                               QStringLiteral("https://nas.example.net:5006/"), std::nullopt));
        // Closing the sign-in sheet went back to the reach sheet.
        QCOMPARE(script.shown, (QStringList {"reach nas.example.net:5006/ - new",
                                             "signIn https://nas.example.net:5006/ -",
                                             "reach nas.example.net:5006/ - new",
                                             "signIn https://nas.example.net:5006/ -"}));
        QVERIFY(use);
        QCOMPARE(use->first.reach, MediaReach::both);
        // The endpoint's third field is empty after a new login; the password comes back beside
        // the connection, in use->second, instead of inside it.
        QCOMPARE(use->first.outside, (RemoteEndpoint {kLogin.address, QStringLiteral("bob"), QString()}));
        QCOMPARE(use->first.host, QStringLiteral("192.168.7.20"));
        QCOMPARE(use->second, QStringLiteral("pw"));
    }

    void signedInServer()
    {
        // Another reach keeps the endpoint and asks no password.
        Script keep;
        // No logins are queued, so opening the sign-in sheet here would find nothing to take.
        keep.picks = {_ReachPick {MediaReach::outside}};
        const MediaConnection both = server(MediaReach::both);
        auto use = awaited(askOutsideUse(keep.sheets(), both, both.outside->url, MediaReach::both));
        QCOMPARE(keep.shown, QStringList {"reach nas.example.net/webdav/ both signedIn"});
        QCOMPARE(use->first.reach, MediaReach::outside);
        QCOMPARE(use->first.outside, both.outside);
        QCOMPARE(use->second, std::nullopt);

        // Signing in again keeps the reach and returns the new password.
        Script again;
        // A pick that exists but holds no reach asks for a new sign-in, while an empty optional in
        // its place closes the sheet.
        again.picks = {_ReachPick {std::nullopt}};
        again.logins = {kLogin};
        use = awaited(askOutsideUse(again.sheets(), both, both.outside->url, MediaReach::both));
        // The sign-in sheet is given the stored address and user, where a new server has "-" for
        // the user.
        QCOMPARE(again.shown.last(), QStringLiteral("signIn https://nas.example.net/webdav/ alice"));
        QCOMPARE(use->first.reach, MediaReach::both);
        QCOMPARE(use->first.outside->url, kLogin.address);
        QCOMPARE(use->second, QStringLiteral("pw"));

        // Inside drops the endpoint.
        Script inside;
        inside.picks = {_ReachPick {MediaReach::inside}};
        use = awaited(askOutsideUse(inside.sheets(), both, both.outside->url, MediaReach::both));
        QCOMPARE(use->first.reach, MediaReach::inside);
        QCOMPARE(use->first.outside, std::nullopt);
    }

    void closingAnswersNone()
    {
        Script script;
        // Closing the reach sheet ends the whole exchange, unlike closing the sign-in sheet, which
        // leads back to it.
        script.picks = {std::nullopt};
        QCOMPARE(awaited(askOutsideUse(script.sheets(), server(std::nullopt), "https://nas.example.net/", std::nullopt)),
                 std::nullopt);

        // A page that went while the sign-in sheet was open.
        Script gone;
        gone.picks = {_ReachPick {MediaReach::outside}};
        gone.logins = {kLogin};
        OutsideSheets sheets = gone.sheets();
        int asks = 0;
        // This is the callback of the sheets, not Script's list of the same name. It answers true
        // on the first ask (1 < 2) and false from the second on (2 < 2), so even a complete login
        // is dropped and no connection is returned.
        sheets.shown = [&asks] { return ++asks < 2; };
        QCOMPARE(awaited(askOutsideUse(sheets, server(std::nullopt), "https://nas.example.net/", std::nullopt)),
                 std::nullopt);
    }
};

ZELVO_TEST_GUILESS_MAIN(OutsideAccessTest)
#include "tst_outsideaccess.moc"

} // namespace tst_outsideaccess
