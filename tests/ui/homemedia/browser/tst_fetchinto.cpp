// Download to play against Apache's WebDAV: one private folder per copy
// under the root, the safe file name, earlier copies pruned, a cancel and a
// failure leaving nothing behind; on a 4 MiB tmpfs a full disk prunes all
// but the kept copy and tries exactly once more. A tapped file whose
// download the WebDAV client would refuse gets no dialog.
#include "data/securestorage.h"
#include "data/servers/mediasourcestore.h"
#include "features/mediasources/mediasourceexception.h"
#include "features/mediasources/mediasourceservice.h"
#include "support/homenet/apache.h"
#include "support/testmain.h"
#include "ui/viewtestkit.h"
#include "ui/homemedia/browser/serverbrowser.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace tst_fetchinto {

using namespace zelvo;

namespace {

using Fetched = ServerBrowser::Fetched;

bool putFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(65536, 'z');
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.left(int(std::min<qint64>(left, block.size()))));
    return file.error() == QFile::NoError;
}

int modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

QStringList listed(const QString &root)
{
    return QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// A wrapper that catches: QCoro::waitFor never returns for a task that throws.
QCoro::Task<Fetched> run(QString root, QString name, ServerBrowser::DownloadStep step, std::function<bool()> cancelled,
                         bool keepPrevious, std::optional<QString> keep)
{
    try {
        auto fetching = ServerBrowser::fetchInto(root, name, step, cancelled, keepPrevious, keep);
        co_return co_await std::move(fetching);
    } catch (...) {
        co_return Fetched{std::nullopt, std::current_exception()};
    }
}

QString codeOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MediaSourceException &e) {
        return e.code();
    } catch (const FileSystemException &) {
        return QStringLiteral("file system");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// The names of the objects a host item is given (the browser's dialogs).
class AddedNames : public QObject {
public:
    QStringList names;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded)
            names << static_cast<QChildEvent *>(event)->child()->objectName();
        return false;
    }
};

} // namespace

class FetchIntoTest : public QObject {
    Q_OBJECT

    QTemporaryDir _work;
    MemorySecureStorage _storage;
    test::ApacheServer _apache;
    MediaConnection _pub;

    MediaEntry entry(const QString &name) const
    {
        MediaEntry e;
        e.id = QStringLiteral("/pub/") + name;
        e.name = name;
        return e;
    }
    ServerBrowser::DownloadStep from(const MediaEntry &e, std::function<bool()> cancelled = {},
                                     std::function<void()> onChunk = {})
    {
        const MediaConnection connection = _pub;
        return [connection, e, cancelled, onChunk](QString file) -> QCoro::Task<void> {
            auto progress = [onChunk](qint64, std::optional<qint64>) {
                if (onChunk)
                    onChunk();
            };
            auto downloading =
                MediaSourceService::instance().downloadTo(connection, e, file, cancelled, progress, std::nullopt);
            co_await std::move(downloading);
        };
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_work.isValid());
        QDir().mkpath(_work.filePath(QStringLiteral("apache")));
        const QString why = _apache.start(_work.filePath(QStringLiteral("apache")));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const QString pub = _apache.docRoot() + QStringLiteral("/pub/");
        QVERIFY(putFile(pub + QStringLiteral("film.mkv"), 1536 * 1024));
        QVERIFY(putFile(pub + QStringLiteral("mid.mkv"), 2560 * 1024));
        QVERIFY(putFile(pub + QStringLiteral("huge.mkv"), 5 * 1024 * 1024));
        _pub.id = QStringLiteral("pub");
        _pub.name = QStringLiteral("Pub");
        _pub.type = MediaSourceType::webdav;
        _pub.host = QStringLiteral("127.0.0.1");
        _pub.port = _apache.httpPort();
        _pub.basePath = QStringLiteral("/pub");
        MediaSourceService::setInstanceForTest(
            std::make_unique<MediaSourceService>(std::make_unique<MediaSourceStore>(_storage)));
    }

    void cleanupTestCase() { MediaSourceService::setInstanceForTest(nullptr); }

    void safeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("colon, question mark, cedilla") << "a:b?ç.mkv" << "a_b__.mkv";
        QTest::newRow("kept as it is") << "Film 2024 - Part_1.mkv" << "Film 2024 - Part_1.mkv";
        QTest::newRow("Turkish letters") << "Şehir Işıkları.mp4" << "_ehir I__klar_.mp4";
        QTest::newRow("a slash cannot climb out") << "../../etc/x.mkv" << ".._.._etc_x.mkv";
        QTest::newRow("one for a character outside the basic plane") << "\U0001F600.mkv" << "_.mkv";
    }

    void safeNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(ServerBrowser::safeName(name), safe);
    }

    // A tapped file: every earlier copy goes first, the new one in a 0700
    // folder of its own as a 0600 file.
    void aTappedFile()
    {
        const QString root = _work.filePath(QStringLiteral("tapped"));
        QVERIFY(putFile(root + QStringLiteral("/1-0/old.mkv"), 10));
        const Fetched got = QCoro::waitFor(run(root, QStringLiteral("a:b?ç.mkv"), from(entry(QStringLiteral("film.mkv"))),
                                               {}, false, std::nullopt));
        QVERIFY2(!got.second, got.second ? qPrintable(codeOf(got.second)) : "");
        QVERIFY(got.first);
        const QFileInfo file(*got.first);
        QCOMPARE(file.fileName(), QStringLiteral("a_b__.mkv"));
        QCOMPARE(file.size(), 1536 * 1024);
        QCOMPARE(file.absolutePath(), QFileInfo(root).absoluteFilePath() + QLatin1Char('/') + file.dir().dirName());
        QVERIFY(file.dir().dirName().contains(QRegularExpression(QStringLiteral("^\\d{16,}-\\d+$"))));
        QCOMPARE(modeOf(file.absolutePath()), 0700);
        QCOMPARE(modeOf(*got.first), 0600);
        QCOMPARE(listed(root), QStringList{file.dir().dirName()});

        // A second download removes the first copy before it starts.
        const Fetched second = QCoro::waitFor(run(root, QStringLiteral("b.mkv"), from(entry(QStringLiteral("film.mkv"))),
                                                  {}, false, std::nullopt));
        QVERIFY(second.first);
        QVERIFY(!QFileInfo::exists(*got.first));
        QCOMPARE(listed(root).size(), 1);
    }

    // A signed-in WebDAV server over plain http outside the home network is
    // never relayed, and the WebDAV client would not send the sign-in for a
    // download either: the tap tells why at once, with no dialog and no
    // player. A file without an address still gets the dialog.
    void aDownloadTheClientRefusesIsNotOffered_data()
    {
        QTest::addColumn<bool>("dlna");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("signed in, outside, http")
            << false << "Use an https:// address: the password is never sent over the internet unencrypted." << false;
        QTest::newRow("DLNA without an address") << true << "Couldn't download the file to play it: " << true;
    }

    void aDownloadTheClientRefusesIsNotOffered()
    {
        QFETCH(bool, dlna);
        QFETCH(QString, note);
        QFETCH(bool, dialog);
        MediaConnection server;
        server.id = QStringLiteral("far");
        server.type = dlna ? MediaSourceType::dlna : MediaSourceType::webdav;
        server.host = dlna ? QStringLiteral("127.0.0.1") : QStringLiteral("203.0.113.9");
        server.port = dlna ? 9 : 80;
        if (!dlna)
            server.username = QStringLiteral("bob");
        test::QmlHarness harness;
        QVERIFY(harness.load("import QtQuick\nWindow { width: 480; height: 320 }\n"));
        QQuickItem *host = harness.window()->contentItem();
        AddedNames added;
        host->installEventFilter(&added);
        ServerBrowser browser;
        browser.setConnection(server);
        browser.setProperty("anchor", QVariant::fromValue(host));
        QSignalSpy notes(&browser, &ServerBrowser::note);
        QSignalSpy players(&browser, &ServerBrowser::playerRequested);

        QCoro::waitFor(browser._playFrom(entry(QStringLiteral("film.mkv")), std::chrono::milliseconds(0)));
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().first().toString().startsWith(note), qPrintable(notes.first().first().toString()));
        QVERIFY(notes.first().at(3).toBool());
        QCOMPARE(added.names.contains(QStringLiteral("downloadToPlay")), dialog);
        QCOMPARE(players.size(), 0);
    }

    // Cancelled during the transfer: neither file nor error, no folder left;
    // a failed one answers its error and leaves no folder either.
    void cancelAndFailureLeaveNothing()
    {
        const QString root = _work.filePath(QStringLiteral("cancel"));
        bool cancelled = false;
        const auto isCancelled = [&cancelled] { return cancelled; };
        const Fetched got = QCoro::waitFor(run(root, QStringLiteral("film.mkv"),
                                               from(entry(QStringLiteral("film.mkv")), isCancelled, [&cancelled] { cancelled = true; }),
                                               isCancelled, false, std::nullopt));
        QVERIFY(!got.first);
        QVERIFY(!got.second);
        QVERIFY(listed(root).isEmpty());

        const Fetched missing = QCoro::waitFor(run(root, QStringLiteral("gone.mkv"), from(entry(QStringLiteral("gone.mkv"))),
                                                   {}, false, std::nullopt));
        QVERIFY(!missing.first);
        QVERIFY(missing.second);
        QCOMPARE(codeOf(missing.second), QStringLiteral("http 404"));
        QVERIFY(listed(root).isEmpty());
    }

    // A queued copy on a full 4 MiB disk: one more try after pruning every
    // copy but the kept one, and never a third.
    void aFullDiskGetsOneRetry()
    {
        const QString root = _work.filePath(QStringLiteral("small"));
        QDir().mkpath(root);
        QCOMPARE(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                             QStringLiteral("size=4m,mode=0700"), QStringLiteral("tmpfs"), root}),
                 0);
        const auto unmount = qScopeGuard([root] { QProcess::execute(QStringLiteral("umount"), {root}); });
        const QString kept = root + QStringLiteral("/1-0/playing.mkv");
        QVERIFY(putFile(kept, 1024 * 1024));
        QVERIFY(putFile(root + QStringLiteral("/1-1/older.mkv"), 1536 * 1024));

        // 1 + 1.5 + 2.5 MiB do not fit; without the older copy they do.
        int attempts = 0;
        const ServerBrowser::DownloadStep counted = [this, &attempts](QString file) -> QCoro::Task<void> {
            ++attempts;
            auto downloading = from(entry(QStringLiteral("mid.mkv")))(file);
            co_await std::move(downloading);
        };
        const Fetched got = QCoro::waitFor(run(root, QStringLiteral("next.mkv"), counted, {}, true, kept));
        QVERIFY2(!got.second, got.second ? qPrintable(codeOf(got.second)) : "");
        QVERIFY(got.first);
        QCOMPARE(attempts, 2);
        QVERIFY(QFileInfo::exists(kept));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/1-1")));

        // Too big even then: the second failure is the answer.
        attempts = 0;
        const ServerBrowser::DownloadStep huge = [this, &attempts](QString file) -> QCoro::Task<void> {
            ++attempts;
            auto downloading = from(entry(QStringLiteral("huge.mkv")))(file);
            co_await std::move(downloading);
        };
        const Fetched failed = QCoro::waitFor(run(root, QStringLiteral("huge.mkv"), huge, {}, true, kept));
        QVERIFY(!failed.first);
        QCOMPARE(codeOf(failed.second), QStringLiteral("file system"));
        QCOMPARE(attempts, 2);
        QCOMPARE(listed(root), QStringList{QStringLiteral("1-0")});
    }
};

ZELVO_TEST_MAIN(FetchIntoTest)

#include "tst_fetchinto.moc"
} // namespace tst_fetchinto
