// zelvo-tool account-code prints the anonymous account code of a saved
// account, the one python3's hashlib derives from the login, or "none" for
// a public list; a file that is not one account fails.
#include "data/profile.h"
#include "support/pbkdf2oracle.h"
#include "support/testmain.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The macro specialises a template, so it has to stand outside the namespace below.
Q_DECLARE_METATYPE(zelvo::Profile)

// Its own namespace: the files of a test folder compile together.
namespace tst_accountcode_tool {

using namespace zelvo;

namespace {

struct Run {
    // -1 also stands for a file that could not be opened, a crash and a timeout, so no expected
    // exit code can match those by chance.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Puts the content into a fresh profile.json and gives the tool that path; the folder goes away on
// return, after both output streams have been read.
Run runTool(const QByteArray &content)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("profile.json")));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(content);
    // Closing flushes the buffered bytes, so the tool reads the whole file.
    file.close();
    QProcess tool;
    tool.start(QStringLiteral(ZELVO_TOOL_PATH), {QStringLiteral("account-code"), file.fileName()});
    if (!tool.waitForFinished(20000)) {
        // The second wait lets the killed process end; its exit status is then CrashExit, which
        // becomes -1 below.
        tool.kill();
        tool.waitForFinished(5000);
    }
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAllStandardOutput(),
            tool.readAllStandardError()};
}

QByteArray fileOf(const Profile &profile)
{
    return QJsonDocument(profile.toJson()).toJson();
}

} // namespace

class AccountCodeToolTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codes_data()
    {
        QTest::addColumn<Profile>("profile");
        QTest::addColumn<QString>("password"); // empty with salt empty: none
        QTest::addColumn<QString>("salt");
        // The salt four of the rows expect: they write one login in different ways and must all
        // reach the same host, port and user.
        const QString login = QStringLiteral("tuvemo-dral-q3|tv.example.com:8000|anna");
        const auto xtream = [](const QString &url, const QString &user, const QString &password) {
            return Profile(QStringLiteral("a1"), QStringLiteral("Home"), url, user, password, ProfileKind::xtream);
        };
        const auto m3u = [](const QString &link) {
            return Profile(QStringLiteral("m1"), QStringLiteral("List"), link, {}, {}, ProfileKind::m3u);
        };
        QTest::newRow("xtream") << xtream(QStringLiteral("http://tv.example.com:8000"), QStringLiteral("anna"), QStringLiteral("s3cret"))
                                << "s3cret" << login;
        // Scheme, upper case, the final slash and spaces around the user name must not change the
        // code.
        QTest::newRow("same login by https and case")
            << xtream(QStringLiteral("HTTPS://TV.example.com:8000/"), QStringLiteral(" anna "), QStringLiteral("s3cret")) << "s3cret" << login;
        // The login is taken from the query whatever the order of its fields, and output=ts plays
        // no part.
        QTest::newRow("get.php link with the login")
            << m3u(QStringLiteral("http://tv.example.com:8000/get.php?password=s3cret&username=anna&output=ts")) << "s3cret" << login;
        // Unlike the user name, the password keeps its trailing space.
        QTest::newRow("password with spaces")
            << xtream(QStringLiteral("http://tv.example.com:8000"), QStringLiteral("anna"), QStringLiteral("s3cret ")) << "s3cret " << login;
        // Here the whole link, normalised, stands in for the password: the host in lower case, the
        // default port 80 dropped and the query sorted, so key comes before z. The salt holds just
        // the host.
        QTest::newRow("keyed list")
            << m3u(QStringLiteral("http://Lists.example.com:80/u.m3u?z=1&key=8f14e45f-ceea-467a-9575-6d1b1b3f3a6e"))
            << "http://lists.example.com/u.m3u?key=8f14e45f-ceea-467a-9575-6d1b1b3f3a6e&z=1"
            << "tuvemo-dral-q3|m3u|lists.example.com";
        QTest::newRow("public list") << m3u(QStringLiteral("http://lists.example.com/free.m3u")) << "" << "";
    }
    void codes()
    {
        QFETCH(Profile, profile);
        QFETCH(QString, password);
        QFETCH(QString, salt);
        const Run run = runTool(fileOf(profile));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        if (salt.isEmpty()) {
            QCOMPARE(run.out, QByteArray("none\n"));
            return;
        }
        // One password and salt pair goes in, so one code must come back; 60000 is the iteration
        // count the tool has to match.
        const QStringList oracle = test::pythonPbkdf2({{password, salt}}, 60000);
        QCOMPARE(oracle.size(), 1);
        QCOMPARE(run.out, oracle.first().toLatin1() + '\n');
    }

    void refusesOtherFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("url=x");
        // The entry itself has an id, a name and a url; it is the array around it that must be
        // refused.
        QTest::newRow("a list of accounts") << QByteArray(R"([{"id": "a", "name": "A", "url": "x"}])");
        QTest::newRow("no url") << QByteArray(R"({"id": "a", "name": "A"})");
    }
    void refusesOtherFiles()
    {
        QFETCH(QByteArray, content);
        const Run run = runTool(content);
        // Asking for exactly 1 keeps a crash or a timeout, which give -1, from passing as a
        // refusal.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QVERIFY(!run.err.isEmpty());
    }
};

ZELVO_TEST_GUILESS_MAIN(AccountCodeToolTest)

#include "tst_accountcode_tool.moc"
} // namespace tst_accountcode_tool
