// The anonymous account code of an IPTV login: PBKDF2 against published
// vectors, and each profile's code against python3's hashlib on the salt and
// password the derivation must use.
#include "core/pbkdf2.h"
#include "data/profile.h"
#include "data/userstore/syncservice.h"
#include "support/pbkdf2oracle.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_accountcode {

using namespace zelvo;

namespace {

// Prefix of the salts in table(). For an Xtream login the host key and the user follow it, for a
// keyed list the word m3u and the host. The service must start its salts the same way, or the
// comparisons in codesAgainstPython fail.
const QString kSalt = QStringLiteral("tuvemo-dral-q3");

Profile xtream(const QString &url, const QString &user, const QString &password)
{
    return Profile(QStringLiteral("x"), QStringLiteral("X"), url, user, password, ProfileKind::xtream);
}

// User and password stay empty, so whatever login a list has must be read out of the link itself.
Profile m3u(const QString &link)
{
    return Profile(QStringLiteral("m"), QStringLiteral("M"), link, {}, {}, ProfileKind::m3u);
}

// What python3 must be given for a profile: none for a public list.
struct Expected {
    // Given to QVERIFY2 as the failure text, so a failing row can be told from the others in the
    // loop.
    QString name;
    Profile profile;
    // An empty optional means hasAccount() must say no and accountFor() must give no code.
    std::optional<QPair<QString, QString>> input; // password, salt
};

QList<Expected> table()
{
    // Shared by the first seven rows: scheme, host case, a trailing slash, the player_api.php tail
    // and spaces around the user must not change the salt or the password.
    const QPair<QString, QString> login {QStringLiteral("p"), kSalt + QStringLiteral("|example.com:8080|u")};
    // For a keyed list the whole link serves as the password, in one normal form: lower-case host,
    // no default port, query parameters with b before token. The row that has token first and :80
    // must come out as this same text.
    const QString reordered = QStringLiteral("http://cdn.example.net/live/list.m3u?b=2&token=Zx81Kq");
    const QPair<QString, QString> list {reordered, kSalt + QStringLiteral("|m3u|cdn.example.net")};
    // Spaces are trimmed from the user but kept in the password, so "  u " becomes u while " p "
    // stays as it is. Port 80 on http leaves the salt, giving example.com|u, while 8080 stays.
    return {
        {QStringLiteral("xtream"), xtream(QStringLiteral("http://example.com:8080"), QStringLiteral("u"), QStringLiteral("p")), login},
        {QStringLiteral("scheme and host case"), xtream(QStringLiteral("HTTP://Example.COM:8080"), QStringLiteral("u"), QStringLiteral("p")), login},
        {QStringLiteral("trailing slash"), xtream(QStringLiteral("http://example.com:8080/"), QStringLiteral("u"), QStringLiteral("p")), login},
        {QStringLiteral("https on the same port"), xtream(QStringLiteral("https://example.com:8080"), QStringLiteral("u"), QStringLiteral("p")), login},
        {QStringLiteral("player_api tail"), xtream(QStringLiteral("http://example.com:8080/player_api.php"), QStringLiteral("u"), QStringLiteral("p")), login},
        {QStringLiteral("user with spaces"), xtream(QStringLiteral("http://example.com:8080"), QStringLiteral("  u "), QStringLiteral("p")), login},
        {QStringLiteral("get.php link with the login"),
         m3u(QStringLiteral("http://example.com:8080/get.php?username=u&password=p&type=m3u_plus")), login},
        {QStringLiteral("explicit port 80"), xtream(QStringLiteral("http://example.com:80"), QStringLiteral("u"), QStringLiteral("p")),
         QPair<QString, QString> {QStringLiteral("p"), kSalt + QStringLiteral("|example.com|u")}},
        {QStringLiteral("password with spaces"), xtream(QStringLiteral("http://example.com:8080"), QStringLiteral("u"), QStringLiteral(" p ")),
         QPair<QString, QString> {QStringLiteral(" p "), kSalt + QStringLiteral("|example.com:8080|u")}},
        {QStringLiteral("another user"), xtream(QStringLiteral("http://example.com:8080"), QStringLiteral("v"), QStringLiteral("p")),
         QPair<QString, QString> {QStringLiteral("p"), kSalt + QStringLiteral("|example.com:8080|v")}},
        {QStringLiteral("list with a key"), m3u(reordered), list},
        {QStringLiteral("list reordered"), m3u(QStringLiteral("http://cdn.example.net/live/list.m3u?token=Zx81Kq&b=2")), list},
        {QStringLiteral("list with case and default port"),
         m3u(QStringLiteral("HTTP://CDN.Example.NET:80/live/list.m3u?token=Zx81Kq&b=2")), list},
        {QStringLiteral("public list"), m3u(QStringLiteral("http://example.org/free/list.m3u")), std::nullopt},
    };
}

} // namespace

class AccountCodeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pbkdf2Vectors_data()
    {
        QTest::addColumn<int>("rounds");
        QTest::addColumn<QString>("hex");
        // The expected values are 64 lower-case hex digits, 32 bytes. The comparison is exact, so
        // upper-case output from pbkdf2Hex would fail too.
        QTest::newRow("1") << 1 << "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b";
        QTest::newRow("2") << 2 << "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43";
        QTest::newRow("4096") << 4096 << "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a";
    }
    void pbkdf2Vectors()
    {
        QFETCH(int, rounds);
        QFETCH(QString, hex);
        QCOMPARE(pbkdf2Hex(QStringLiteral("password"), QStringLiteral("salt"), rounds), hex);
    }

    // Every profile's code against python3; rows with the same inputs share
    // a code, the others differ from it.
    void codesAgainstPython()
    {
        const QList<Expected> rows = table();
        QList<QPair<QString, QString>> inputs;
        // The public list adds no input, so 14 rows give 13 inputs, and the row index cannot be
        // used to look up the answers.
        for (const Expected &row : rows) {
            if (row.input)
                inputs.append(*row.input);
        }
        // The inputs go over in one call, with the service's own round count, so both sides keep
        // using the same number if that constant changes.
        const QStringList oracle = test::pythonPbkdf2(inputs, SyncService::kRounds);
        QCOMPARE(oracle.size(), inputs.size());

        QHash<QString, QString> codeOf; // salt "|" password to the code seen
        // Index into the oracle's answers. It moves on only for rows that have an input, in the
        // order the inputs were collected above.
        int at = 0;
        for (const Expected &row : rows) {
            const std::optional<QString> code = QCoro::waitFor(SyncService::accountFor(row.profile));
            QVERIFY2(SyncService::hasAccount(row.profile) == row.input.has_value(), qPrintable(row.name));
            if (!row.input) {
                QVERIFY2(!code, qPrintable(row.name));
                continue;
            }
            QVERIFY2(code, qPrintable(row.name));
            QCOMPARE(*code, oracle.at(at++));
            // Rows with the same salt and password write to the same entry, so the size of the
            // hash is the number of different logins.
            codeOf.insert(row.input->second + QLatin1Char('|') + row.input->first, *code);
        }
        // Five distinct logins: the shared one, port 80, the padded
        // password, another user, the keyed list.
        QCOMPARE(codeOf.size(), 5);
        // As many different codes as different logins: no two of them ended up sharing an account.
        QCOMPARE(QSet<QString>(codeOf.cbegin(), codeOf.cend()).size(), 5);
    }

    void derivedOncePerLogin()
    {
        // This host appears in no other test here, so a code derived earlier in the run cannot
        // spoil the count.
        const Profile profile = xtream(QStringLiteral("http://once.example.com"), QStringLiteral("u"), QStringLiteral("pw"));
        // The counter is static and other tests raise it too, so only the difference from this
        // value is checked.
        const int before = SyncService::derivationCount();
        const std::optional<QString> first = QCoro::waitFor(SyncService::accountFor(profile));
        const std::optional<QString> again = QCoro::waitFor(SyncService::accountFor(profile));
        // Two calls, one derivation: the second is answered from the first one's result.
        QCOMPARE(SyncService::derivationCount(), before + 1);
        QCOMPARE(again, first);
        // Another password is another login.
        QCoro::waitFor(SyncService::accountFor(xtream(QStringLiteral("http://once.example.com"), QStringLiteral("u"), QStringLiteral("pw2"))));
        QCOMPARE(SyncService::derivationCount(), before + 2);
        // Asked twice at once (sync and ratings as an account opens): the
        // second waits for the first one's derivation.
        const Profile twice = xtream(QStringLiteral("http://twice.example.com"), QStringLiteral("u"), QStringLiteral("pw"));
        // Both calls are made before either is waited for. Waiting in between would only test the
        // plain repeat again.
        QCoro::Task<std::optional<QString>> sync = SyncService::accountFor(twice);
        QCoro::Task<std::optional<QString>> ratings = SyncService::accountFor(twice);
        const std::optional<QString> fromSync = QCoro::waitFor(sync);
        const std::optional<QString> fromRatings = QCoro::waitFor(ratings);
        QCOMPARE(SyncService::derivationCount(), before + 3);
        // Needed before the comparison below, as two empty optionals would also be equal.
        QVERIFY(fromSync);
        QCOMPARE(fromRatings, fromSync);
    }

    // The rating scope names server and user without the password.
    void ratingScope()
    {
        // The two profiles differ in scheme, host case, trailing slash, a space before the user
        // and the password, yet both reduce to example.com:8080|u.
        const Profile before = xtream(QStringLiteral("http://example.com:8080/"), QStringLiteral(" u"), QStringLiteral("old"));
        const Profile after = xtream(QStringLiteral("https://EXAMPLE.com:8080"), QStringLiteral("u"), QStringLiteral("new"));
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash("example.com:8080|u", QCryptographicHash::Sha256).toHex());
        QCOMPARE(ratingScopeOf(before), expected);
        QCOMPARE(ratingScopeOf(after), expected);
        // The account code does depend on the password, so a changed password gives a new code
        // while the scope stays the same.
        QVERIFY(QCoro::waitFor(SyncService::accountFor(before)) != QCoro::waitFor(SyncService::accountFor(after)));
        QCOMPARE(ratingScopeOf(m3u(QStringLiteral("http://example.com:8080/get.php?username=u&password=x"))), expected);
        // Without a login in the link, m3u takes the user's place and the token stays out of the
        // scope. The address has no scheme here, and its port 81 is kept.
        QCOMPARE(ratingScopeOf(m3u(QStringLiteral("cdn.example.net:81/list.m3u?token=Zx81Kq"))),
                 QString::fromLatin1(QCryptographicHash::hash("cdn.example.net:81|m3u", QCryptographicHash::Sha256).toHex()));
    }

    void hostKey_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key");
        // A port is dropped only if it is the default of its own scheme: 443 goes with https,
        // while 80 stays in the next row.
        QTest::newRow("https default port") << "https://Host.example:443/x" << "host.example";
        QTest::newRow("https on 80") << "https://host.example:80" << "host.example:80";
        QTest::newRow("other scheme keeps its port") << "rtmp://host.example:1935/live" << "host.example:1935";
        // The space in the host and a port above 65535 make this no valid URL, so the text comes
        // back unchanged as its own key.
        QTest::newRow("does not parse") << "http://ho st:99999" << "http://ho st:99999";
    }
    void hostKey()
    {
        QFETCH(QString, address);
        QFETCH(QString, key);
        QCOMPARE(SyncService::hostKey(address), key);
    }
};

ZELVO_TEST_GUILESS_MAIN(AccountCodeTest)

#include "tst_accountcode.moc"
} // namespace tst_accountcode
