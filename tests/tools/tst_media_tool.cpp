// zelvo-tool media-list, media-get and media-play-url run as programs against Apache and
// smbd: the exact lines, the password from the environment, error lines.
#include "data/servers/mediaconnection.h"
#include "features/mediasources/homeservers.h"
#include "support/testmain.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_media_tool {

using namespace zelvo;

// Runs the media commands of the built tool against local Apache and Samba servers and compares
// the lines they print. The servers are started once and filled with files before the first test.
// Each test builds a connection with smb or dav, stores it as a JSON file through connectionFile
// and passes that path to the tool. Most calls go through the tool helper, which waits for the end
// and returns a Run; the relay test drives its own process because that command has to stay alive.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class MediaToolTest : public QObject {
    Q_OBJECT

    QTemporaryDir _work;
    // Both servers are declared after _work and so destroyed before the folder they work in is
    // removed.
    test::ApacheServer _apache;
    // A pointer because the constructor needs a path inside _work, which initTestCase supplies
    // once the folder is known to be valid.
    std::unique_ptr<test::Samba> _samba;

    // The connection has no password in it, only a secretRef for the share, so a test that needs
    // one passes it through the environment. Using the same name again replaces the file.
    QString connectionFile(const MediaConnection &connection, const QString &name) const
    {
        const QString path = _work.filePath(name);
        test::putFile(path, connection.toJsonText());
        return path;
    }

    static Run tool(const QStringList &args, const QString &password = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A value set in the shell that runs the tests must not reach the tool. With an empty
        // password the variable stays unset instead of being set to nothing.
        environment.remove(QStringLiteral("ZELVO_MEDIA_PASSWORD"));
        if (!password.isEmpty())
            environment.insert(QStringLiteral("ZELVO_MEDIA_PASSWORD"), password);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZELVO_TOOL_PATH), args);
        Run run;
        // If the tool does not start or finish in time, the untouched Run comes back with exitCode
        // -1 and empty output.
        if (!process.waitForFinished(30000))
            return run;
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    // Makes a listing comparable without relying on the order in which a server returns its
    // entries. The comparison is by bytes, so "Ep 10.mkv" comes before "Ep 2.mkv" and capitals
    // before small letters; expected lists must be written in that order.
    static QList<QByteArray> sortedLines(const QByteArray &text)
    {
        QList<QByteArray> lines = text.split('\n');
        // Text that ends in LF splits into one empty piece too many: "a\nb\n" gives a, b and an
        // empty entry.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // Reads the port from the Samba object, so it can be called only after initTestCase has
    // created it.
    MediaConnection smb() const
    {
        MediaConnection c;
        c.id = QStringLiteral("nas");
        c.name = QStringLiteral("NAS");
        c.type = MediaSourceType::smb;
        c.host = QStringLiteral("127.0.0.1");
        c.port = _samba->port();
        c.share = QStringLiteral("media");
        c.username = QString::fromLatin1(test::Samba::user);
        c.secretRef = QStringLiteral("server_secret_nas");
        return c;
    }

    // Has neither user name nor secretRef, and the tests using it pass no password.
    MediaConnection dav() const
    {
        MediaConnection c;
        c.id = QStringLiteral("dav");
        c.name = QStringLiteral("Web");
        c.type = MediaSourceType::webdav;
        c.host = QStringLiteral("127.0.0.1");
        c.port = _apache.httpPort();
        c.basePath = QStringLiteral("/pub");
        return c;
    }

private Q_SLOTS:
    // The order matters: each server is started before its folder is asked for, and the files for
    // Apache are in place before handOver. Both start calls return an empty text on success and
    // otherwise the reason, which becomes the failure message. If a check fails here, Qt Test runs
    // none of the tests.
    void initTestCase()
    {
        QVERIFY(_work.isValid());
        QDir().mkpath(_work.filePath(QStringLiteral("apache")));
        QString why = _apache.start(_work.filePath(QStringLiteral("apache")));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const QString pub = _apache.docRoot() + QStringLiteral("/pub");
        QVERIFY(test::makeTree(pub));
        // A tab in a file name would break the tab-separated output, so the WebDAV listing has to
        // deal with one.
        QVERIFY(test::putFile(pub + QStringLiteral("/tab\there.txt"), "tab"));
        _apache.handOver();
        _samba = std::make_unique<test::Samba>(_work.filePath(QStringLiteral("samba")));
        why = _samba->start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const QString media = _samba->shareDir(QStringLiteral("media"));
        QVERIFY(test::makeTree(media, true));
        // Comes after makeTree because a recursive chown changes only what already exists.
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("4242:4242"), media});
    }

    void listsAShare()
    {
        const QString file = connectionFile(smb(), QStringLiteral("smb.json"));
        // The empty path stands for the top of the share. Each line holds kind, name, path and
        // size, and a folder line ends in a tab because its size is left empty.
        const Run root = tool({QStringLiteral("media-list"), file, QString()}, QString::fromLatin1(test::Samba::password));
        QCOMPARE(root.exitCode, 0);
        QCOMPARE(sortedLines(root.out),
                 (QList<QByteArray>{"file\tEp 10.mkv\tEp 10.mkv\t11", "file\tEp 2.mkv\tEp 2.mkv\t11",
                                    "folder\tZelvo Player Kayıtlar\tZelvo Player Kayıtlar\t", "folder\tsub\tsub\t"}));
        // Paths on a share are relative to it and have no leading slash, as in sub/inner.mp4. This
        // printed form is also what downloads passes to media-get.
        const Run sub = tool({QStringLiteral("media-list"), file, QStringLiteral("sub")},
                             QString::fromLatin1(test::Samba::password));
        QCOMPARE(sub.out, QByteArray("file\tinner.mp4\tsub/inner.mp4\t5\n"));

        // A failed login leaves standard output empty, so it cannot be mistaken for an empty
        // folder.
        const Run wrong = tool({QStringLiteral("media-list"), file, QString()}, QStringLiteral("wrong"));
        QCOMPARE(wrong.exitCode, 1);
        QCOMPARE(wrong.out, QByteArray());
        QCOMPARE(wrong.err, QByteArray("error\tstatus 0xc000006d\n"));
    }

    void listsAWebdavFolder()
    {
        MediaConnection based = dav();
        const Run root = tool({QStringLiteral("media-list"), connectionFile(based, QStringLiteral("dav.json")), QString()});
        QCOMPARE(root.exitCode, 0);
        // Unlike on the share, paths start at the server root and include the base path, and
        // folder paths end in a slash while their names do not. The tab in the file name is
        // printed as a space in both columns.
        QCOMPARE(sortedLines(root.out),
                 (QList<QByteArray>{"file\tEp 10.mkv\t/pub/Ep 10.mkv\t11", "file\tEp 2.mkv\t/pub/Ep 2.mkv\t11",
                                    "file\ttab here.txt\t/pub/tab here.txt\t3",
                                    "folder\tZelvo Player Kayıtlar\t/pub/Zelvo Player Kayıtlar/\t",
                                    "folder\tsub\t/pub/sub/\t"}));
        MediaConnection closed = based;
        // Only the port differs from the working connection, so the error comes from connecting
        // and not from the path.
        closed.port = 1;
        const Run refused = tool({QStringLiteral("media-list"), connectionFile(closed, QStringLiteral("closed.json")),
                                  QString()});
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.err, QByteArray("error\tnetwork\n"));
    }

    void downloads()
    {
        const QString out = _work.filePath(QStringLiteral("got.mp4"));
        const Run got = tool({QStringLiteral("media-get"), connectionFile(smb(), QStringLiteral("smb.json")),
                              QStringLiteral("sub/inner.mp4"), out},
                             QString::fromLatin1(test::Samba::password));
        QCOMPARE(got.exitCode, 0);
        const QList<QByteArray> lines = got.out.split('\n');
        // Two lines and the empty piece after the last LF make three.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QByteArray("bytes\t5"));
        // The duration changes from run to run, so only its form is checked. Cutting three
        // characters removes "ms" and the tab.
        QVERIFY2(lines[1].startsWith("ms\t") && lines[1].mid(3).toInt() >= 0, got.out.constData());
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("inner"));

        const Run davGot = tool({QStringLiteral("media-get"), connectionFile(dav(), QStringLiteral("dav.json")),
                                 QStringLiteral("/pub/Ep 10.mkv"), out});
        // The first ten characters are the whole bytes line, its LF and the m of the next line,
        // which stops short of the varying time. The target file already exists from the first
        // download, and that is no error.
        QCOMPARE(davGot.out.left(10), QByteArray("bytes\t11\nm"));

        const Run missing = tool({QStringLiteral("media-get"), connectionFile(dav(), QStringLiteral("dav.json")),
                                  QStringLiteral("/pub/none.mkv"), out});
        QCOMPARE(missing.exitCode, 1);
        QCOMPARE(missing.err, QByteArray("error\tnot found\n"));
    }

    // The relay lives in the tool: it serves while the tool's standard
    // input stays open, and the tool ends cleanly when it closes.
    void servesAPlayUrl()
    {
        // The tool helper would wait for an end that comes only once the input is closed, so the
        // process is handled here directly.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZELVO_MEDIA_PASSWORD"), QString::fromLatin1(test::Samba::password));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZELVO_TOOL_PATH),
                      {QStringLiteral("media-play-url"), connectionFile(smb(), QStringLiteral("smb.json")),
                       QStringLiteral("sub/inner.mp4")});
        QVERIFY(process.waitForStarted(5000));
        QByteArray line;
        QDeadlineTimer deadline(20000);
        // The line may arrive in pieces, so they are gathered until the newline is there.
        while (!line.contains('\n') && !deadline.hasExpired() && process.waitForReadyRead(1000))
            line += process.readAllStandardOutput();
        QVERIFY2(line.startsWith("url\thttp://127.0.0.1:") && line.endsWith("/inner.mp4\n"), line.constData());
        // Skips the four characters of "url" and the tab, then trims the newline.
        const QString url = QString::fromUtf8(line.mid(4).trimmed());
        for (int i = 0; i < 2; ++i) { // the connection of each request is the relay's own
            QProcess curl;
            curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--max-time"),
                                                QStringLiteral("10"), url});
            // Longer than the ten seconds curl allows itself, so curl gives up first and ends on
            // its own.
            QVERIFY(curl.waitForFinished(15000));
            QCOMPARE(curl.readAllStandardOutput(), QByteArray("inner"));
        }
        // Two finished requests must not end the relay; only closing the input does.
        QCOMPARE(process.state(), QProcess::Running);
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);

        // Here the address points straight at the file on the web server, with the space written
        // as %20. The helper never closes the tool's input, so a normal exit shows that no relay
        // is waiting on it.
        const Run direct = tool({QStringLiteral("media-play-url"), connectionFile(dav(), QStringLiteral("dav.json")),
                                 QStringLiteral("/pub/Ep 10.mkv")});
        QCOMPARE(direct.exitCode, 0);
        QVERIFY2(direct.out.startsWith("url\thttp://127.0.0.1:") && direct.out.endsWith("/pub/Ep%2010.mkv\n"),
                 direct.out.constData());
    }
};

ZELVO_TEST_GUILESS_MAIN(MediaToolTest)

#include "tst_media_tool.moc"
} // namespace tst_media_tool
