// The one atomic-replace helper: a file replaces its target whole and
// owner-only, leaves no temporary name behind, and a refused replace keeps
// the old target.
#include "core/privatefile.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_privatefile {

using namespace zelvo;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestPrivateFile : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setReplaceFailureForTest(nullptr); }

    void replacesWhole_data();
    void replacesWhole();
    void refusedReplaceKeepsTheOldFile();
    void uncommittedLeavesNothing();
};

void TestPrivateFile::replacesWhole_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("stray"); // a crash left "<name>.tmp" behind
    QTest::newRow("unique temporary name") << false << false;
    QTest::newRow("unique, beside a stray") << false << true;
    QTest::newRow("named temporary") << true << false;
    QTest::newRow("named, over a stray") << true << true;
}

void TestPrivateFile::replacesWhole()
{
    QFETCH(bool, named);
    QFETCH(bool, stray);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("s.json"));
    writeAll(target, "old");
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    if (stray)
        writeAll(target + QStringLiteral(".tmp"), "half a write");

    writePrivateFile(dir.path(), QStringLiteral("s.json"), "new",
                     named ? PrivateFile::Temp::named : PrivateFile::Temp::unique);
    QCOMPARE(readAll(target), QByteArray("new"));
    QCOMPARE(QFile::permissions(target) & 0x0777, QFile::ReadUser | QFile::WriteUser);
    // The named temporary takes the stray one's place; a unique one leaves
    // it to whoever made it.
    QStringList expected{QStringLiteral("s.json")};
    if (stray && !named)
        expected.append(QStringLiteral("s.json.tmp"));
    QCOMPARE(entries(dir.path()), expected);
}

void TestPrivateFile::refusedReplaceKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("s.json"));
    writeAll(target, "old");
    setReplaceFailureForTest([target](const QString &path) { return path == target; });
    {
        PrivateFile file(dir.path(), QStringLiteral("s.json"));
        file.device()->write("new");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, file.commit());
    }
    QCOMPARE(readAll(target), QByteArray("old"));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("s.json")});

    // Moving a finished file in place goes the same way.
    const QString staged = dir.filePath(QStringLiteral("staged"));
    writeAll(staged, "new");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, replaceFile(staged, target));
    QCOMPARE(readAll(staged), QByteArray("new"));
    setReplaceFailureForTest(nullptr);
    replaceFile(staged, target);
    QCOMPARE(readAll(target), QByteArray("new"));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("s.json")});
}

void TestPrivateFile::uncommittedLeavesNothing()
{
    QTemporaryDir dir;
    {
        PrivateFile file(dir.path(), QStringLiteral("s.json"), PrivateFile::Temp::named);
        file.device()->write("never committed");
    }
    QVERIFY(entries(dir.path()).isEmpty());
}

ZELVO_TEST_GUILESS_MAIN(TestPrivateFile)

#include "tst_privatefile.moc"
} // namespace tst_privatefile
