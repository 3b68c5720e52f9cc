// zelvo-tool xtream-download against the loopback provider, run in-process.
#include "tools/zelvo-tool/xtreamdownload.h"

#include "data/sources/accountinfo.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// Its own namespace: the files of a test folder compile together.
namespace tst_xtream_download {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// Reads a stream back from its start. The rewind is needed because writing left the position at
// the end; the loop stops when fread returns 0.
QString readAll(std::FILE *file)
{
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, file))
        bytes.append(buffer, qsizetype(n));
    return QString::fromUtf8(bytes);
}

struct Run {
    int code = -1;
    QString out;
    QString err;
};

// Calls the tool's function directly, with temporary files in place of standard output and
// standard error. They are read before fclose, because a file from tmpfile() is deleted when it is
// closed.
Run runTool(const QStringList &args)
{
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    Run run;
    run.code = tool::runXtreamDownload(args, out, err);
    run.out = readAll(out);
    run.err = readAll(err);
    std::fclose(out);
    std::fclose(err);
    return run;
}

} // namespace

class TestXtreamDownload : public QObject {
    Q_OBJECT

private slots:
    void downloadsAndPrints();
    void refusedSignIn();
};

void TestXtreamDownload::downloadsAndPrints()
{
    FakeProvider provider(fixturesDir() + QStringLiteral("/provider"));
    QVERIFY(provider.listen());
    QTemporaryDir dir;
    // This folder does not exist yet, so the tool has to create it.
    const QString target = dir.filePath(QStringLiteral("lists"));
    const Run run = runTool({provider.baseUrl(), QStringLiteral("demo"), QStringLiteral("demo-pass"), target});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.contains(QStringLiteral("status\tActive\n")), qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("output_formats\tm3u8,ts\n")));
    // QFile::size() gives 0 for a missing file, so the check below also proves that the list was
    // saved. The size on disk must be the number printed after the name.
    const qint64 size = QFile(QDir(target).filePath(QStringLiteral("get_live_streams.json"))).size();
    QVERIFY(size > 0);
    QVERIFY(run.out.contains(QStringLiteral("get_live_streams.json\t%1\n").arg(size)));
    // Progress goes to the error stream, which keeps it out of the tab-separated lines on standard
    // output.
    QVERIFY(run.err.contains(QStringLiteral("Downloading list (6/6)")));
    // The six lists, their set's manifest and the account information.
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 8);
    // The mask 0x0777 below keeps the user, group and other bits and drops Qt's separate owner
    // bits (0x7000). What remains must be read and write for the user, 0x0600.
    QFile account(QDir(target).filePath(QStringLiteral("account.json")));
    // Owner-only like the lists beside it.
    QCOMPARE(account.permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);
    QVERIFY(account.open(QIODevice::ReadOnly));
    // The saved file has to be readable by AccountInfo itself, with status and expiry intact.
    const std::optional<AccountInfo> info = AccountInfo::fromJson(QJsonDocument::fromJson(account.readAll()).object());
    QVERIFY(info && info->status() == QStringLiteral("Active") && info->expiry());
}

void TestXtreamDownload::refusedSignIn()
{
    FakeProvider provider(fixturesDir() + QStringLiteral("/provider"));
    QVERIFY(provider.listen());
    QTemporaryDir dir;
    const QString secret = QStringLiteral("s3cret-Pass");
    // The target is the temporary folder itself, so a file left behind by the refused sign-in
    // would show up in the listing below.
    const Run run = runTool({provider.baseUrl(), QStringLiteral("demo"), secret, dir.path()});
    QCOMPARE(run.code, 1);
    QVERIFY(run.err.contains(QStringLiteral("Wrong username or password.")));
    // The password must not be repeated on either stream, not even as part of the error message.
    QVERIFY(!run.out.contains(secret) && !run.err.contains(secret));
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // Too few arguments give 2, while the refused sign-in gave 1.
    QCOMPARE(runTool({provider.baseUrl()}).code, 2);
}

ZELVO_TEST_FUNCTION(tst_xtream_download)(int argc, char **argv)
{
    // The sentences compared here are the English ones.
    qunsetenv("LANGUAGE");
    // The environment is set before the QCoreApplication is made, because its constructor takes up
    // the locale.
    qputenv("LC_ALL", "en_US.UTF-8");
    QCoreApplication app(argc, argv);
    TestXtreamDownload test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xtream_download.moc"
} // namespace tst_xtream_download
