// The Home Media page in a real window under Xvfb, driven by keys and
// clicks: servers added by typing only their address against Apache's
// WebDAV, smbd, pyftpdlib and minidlna on 127.0.0.1, their passwords read
// back from the keyring with secret-tool; editing, removing, the scan through
// the page's scanner seam with the lifecycle listener, the outside offer on
// a scripted detector with the sign-in checked by Apache over https, and a
// secret service that refuses to write.
#include "data/securestorage.h"
#include "data/servers/mediasourcestore.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "features/posters/mediaposters.h"
#include "core/lifecyclelistener.h"
#include "features/remoteaccess/shared.h"
#include "state/appstate.h"
#include "support/homenet/apache.h"
#include "support/homenet/minidlna.h"
#include "support/homenet/pyftpd.h"
#include "support/homenet/samba.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/homemedia/servers/serverform.h"
#include "ui/homemedia/servers/serverscreen.h"
#include "ui/homemedia/pagedriver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace tst_serverscreen {

using namespace zelvo;

namespace {

// The counter keeps names apart when two calls fall in the same millisecond: at time 1000 the
// first two calls give zelvo-test-screen-1000-1 and zelvo-test-screen-1000-2. A fresh name means a
// case finds no entries that earlier cases left in the keyring.
QString uniqueService()
{
    static int n = 0;
    return QStringLiteral("zelvo-test-screen-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++n);
}

// What the keyring holds under a key of the service, read by another program.
std::optional<QString> secretTool(const QString &service, const QString &key)
{
    QProcess tool;
    // The lookup is by attribute pairs, server being the service name and user the key. The
    // arguments go to the program without a shell, so neither value needs quoting.
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), key});
    // This also fails when secret-tool could not be started. Stopping the run keeps a machine
    // without the tool from passing the checks that expect no entry.
    if (!tool.waitForFinished(10000))
        qFatal("secret-tool did not finish");
    // A non-zero exit is read as "no entry", which the checks for deleted passwords compare with
    // std::nullopt.
    if (tool.exitCode() != 0)
        return std::nullopt;
    // The output is not trimmed, so a comparison sees exactly what the tool printed.
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// A secret service that answers reads and refuses every write.
class RefusingStorage : public SecureStorage {
public:
    // Reading reports an absent key, not a broken service, so the refusal is limited to changes.
    QCoro::Task<Result> read(QString) override { co_return Result {Status::notFound, {}, {}}; }
    QCoro::Task<Result> write(QString, QString) override
    {
        co_return Result {Status::unavailable, {}, QStringLiteral("The name org.freedesktop.secrets was not provided")};
    }
    QCoro::Task<Result> remove(QString) override { co_return Result {Status::unavailable, {}, {}}; }
};

// Offers the https address for the hosts it was given; nothing for others.
class ScriptedDetector : public RemoteAccessDetector {
public:
    // The map goes from a server's host, as typed or saved, to the https address to report for it.
    explicit ScriptedDetector(QHash<QString, QString> urls)
        : _urls(std::move(urls))
    {
    }
    // A host without an entry is left out of the answer altogether; it does not get an empty
    // report. Nothing is awaited, so the cancel callback has no use here.
    QCoro::Task<QHash<QString, RemoteAccessReport>> detectAll(QStringList hosts, Cancelled) override
    {
        QHash<QString, RemoteAccessReport> out;
        for (const QString &host : hosts) {
            if (!_urls.contains(host))
                continue;
            RemoteAccessReport report;
            // The report describes an address that answered 401 and asks for Basic sign-in.
            // Nothing is contacted to produce it; the sign-in that follows in the page is what
            // reaches Apache.
            report.probes.append(DavProbeResult {_urls.value(host), DavProbeKind::needsSignIn, 401,
                                                 QStringLiteral("Basic"), QStringLiteral("nas"), std::nullopt});
            out.insert(host, report);
        }
        co_return out;
    }

private:
    QHash<QString, QString> _urls;
};

} // namespace

// The servers are started once in initTestCase() and shared by the cases, while the keyring
// service, the media source service and the counters are renewed by init(). A case may therefore
// count on an empty server list but not on untouched servers.
class ServerScreenTest : public QObject, protected test::ServerPageDriver {
    Q_OBJECT

    QTemporaryDir _work;
    // Declared after _work, so it is destroyed before the temporary directory it runs in is
    // removed.
    test::ApacheServer _apache;
    std::unique_ptr<test::Samba> _samba;
    std::unique_ptr<test::Pyftpd> _ftp;
    std::unique_ptr<test::Minidlna> _dlna;
    std::unique_ptr<test::SupportDir> _support;
    // Kept beside the storage object so that secretTool() can look up the same entries from
    // outside the program.
    QString _service;
    // Replaced in init(), at a point where cleanup() has already dropped the service that was
    // built on the previous one.
    std::unique_ptr<KeychainStorage> _keychain;
    int _checks = 0; // connection tests that ran the checker

    // Scans through the seam: each answers the list; a held scan waits for release.
    int _scans = 0;
    // The answer of the next scan. Changing it while a scan is held does not alter that scan's
    // answer.
    QList<MediaConnection> _found;
    // Works once: the scan that finds it takes it and clears it, so the scan after that runs
    // straight through. A test that wants to release the scan has to keep its own pointer.
    std::shared_ptr<remote::Shared<bool>> _hold;

    bool formOpen() const { return shown(QStringLiteral("serverFormTitle")) != nullptr; }
    // The only saved server, once there is exactly one.
    std::optional<MediaConnection> onlyServer() const
    {
        // None and several both give nullopt, so callers can poll this until a save has arrived.
        if (store().servers().size() != 1)
            return std::nullopt;
        return store().servers().first();
    }
    // Builds the connection in memory and stores nothing; put() does that. The scan cases also use
    // it to make the servers that a scan reports.
    MediaConnection saved(MediaSourceType type, int port, const QString &name = QStringLiteral("Box"))
    {
        MediaConnection c = MediaSourceService::blank(type);
        c.name = name;
        c.host = QStringLiteral("127.0.0.1");
        c.port = port;
        return c;
    }
    // Blocks until the store has finished. Callers go on with the returned connection, because its
    // id names the tile, the keyring entries and whatever else is kept for the server.
    MediaConnection put(MediaConnection c, std::optional<QString> password = std::nullopt)
    {
        return QCoro::waitFor(store().upsert(c, password));
    }
    // Types a WebDAV server's address with the sign-in, into an open form.
    bool fillWebdav(const QString &password)
    {
        // The type comes first because a new form opens on DLNA, which has no user or password
        // field. The whole address goes into the host field on purpose, leaving the form to split
        // it. The chain stops at the first step that fails.
        return click(QStringLiteral("serverType-webdav"))
            && type(QStringLiteral("serverHost"), QStringLiteral("http://127.0.0.1:%1/dav").arg(_apache.httpPort()))
            && type(QStringLiteral("serverUser"), test::ApacheServer::user())
            && type(QStringLiteral("serverPass"), password);
    }

private slots:
    // A failed check here keeps Qt Test from running the cases, so they can rely on the four
    // servers being up.
    void initTestCase()
    {
        // Checked before any server is started. A missing display or session bus fails the run and
        // does not skip it, since the page needs a window and the keyring is reached over the bus.
        QVERIFY2(test::missingDisplay().isEmpty(), qPrintable(test::missingDisplay()));
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
        QVERIFY(_work.isValid());
        QDir().mkpath(_work.filePath(QStringLiteral("apache")));
        QString why = _apache.start(_work.filePath(QStringLiteral("apache")));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // The outside sign-in goes to Apache over https, so this process has to trust the
        // authority behind its certificate.
        test::ApacheServer::trustCa(_apache.caFile());
        QDir().mkpath(_work.filePath(QStringLiteral("samba")));
        _samba = std::make_unique<test::Samba>(_work.filePath(QStringLiteral("samba")));
        why = _samba->start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // Creating ftp/root creates ftp as well, and both are handed to the server below.
        QDir().mkpath(_work.filePath(QStringLiteral("ftp/root")));
        _ftp = std::make_unique<test::Pyftpd>(_work.filePath(QStringLiteral("ftp/root")), _work.filePath(QStringLiteral("ftp")));
        why = _ftp->start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QDir().mkpath(_work.filePath(QStringLiteral("dlna")));
        _dlna = std::make_unique<test::Minidlna>(_work.filePath(QStringLiteral("dlna")));
        // The folder and its video are made before minidlna starts, so that its first look at the
        // folder can find the file.
        QDir().mkpath(_dlna->mediaDir());
        why = test::Minidlna::makeVideo(_dlna->mediaDir() + QStringLiteral("/a.mp4"));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        why = _dlna->start(1);
        QVERIFY2(why.isEmpty(), qPrintable(why));

        _support = std::make_unique<test::SupportDir>();
        AppState::setInstanceForTest(nullptr);
        QCoro::waitFor(AppState::instance().init());
        // The real checker still runs against the real servers; the wrapper just counts. Cases
        // compare _checks before and after Save to tell whether the save tested the connection
        // again.
        ServerScreen::autodetect = [this] {
            ++_checks;
            return std::make_unique<ServerAutodetect>();
        };
        ServerScreenState::scanner = [this](ServerScreenState::CancelTest) -> QCoro::Task<QList<MediaConnection>> {
            // The test object is passed as a parameter, not captured. A coroutine copies its
            // parameters into its own frame, while captures stay in the lambda object, which is a
            // temporary here and would be gone when a held scan resumes.
            return [](ServerScreenTest *self) -> QCoro::Task<QList<MediaConnection>> {
                ++self->_scans;
                // What the scan finds is fixed when it starts.
                const QList<MediaConnection> answer = self->_found;
                // The local pointer keeps the hold alive during the wait. Clearing the member
                // before waiting lets a second scan start without being held by the same one.
                if (std::shared_ptr<remote::Shared<bool>> hold = self->_hold) {
                    self->_hold.reset();
                    co_await *hold;
                }
                co_return answer;
            }(this);
        };
    }

    // Qt Test calls this before each data row too, so the three rows of addsByAddress do not share
    // a keyring service or a server list.
    void init()
    {
        // Makes any warning fail the case, apart from those announced with ignoreMessage(). Qt
        // Test forgets the pattern after each test function, so it is set here and not once for
        // the run.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        _service = uniqueService();
        _keychain = std::make_unique<KeychainStorage>(_service);
        MediaSourceService::setInstanceForTest(
            std::make_unique<MediaSourceService>(std::make_unique<MediaSourceStore>(*_keychain)));
        MediaPosters::setInstance(std::make_unique<MediaPosters>());
        TvMediaResume::resetForTest();
        // The counters belong to the one test object that runs all cases, so without this reset
        // the exact scan counts below would depend on the order of the cases.
        _checks = 0;
        _scans = 0;
        _found.clear();
        _hold.reset();
    }

    void cleanup()
    {
        // The page goes first, while the service and the posters it works with still exist. This
        // runs after a failed case as well, so a case that stopped halfway leaves no page behind.
        _harness.reset();
        MediaSourceService::setInstanceForTest(nullptr);
        // Without this a scripted detector would stay in force for the next case, which may expect
        // no outside offer.
        MediaSourceService::detectorFactory = nullptr;
        MediaPosters::setInstance(nullptr);
    }

    void cleanupTestCase()
    {
        // The factory set in initTestCase() holds a pointer to this test object; this one holds
        // none.
        ServerScreen::autodetect = [] { return std::make_unique<ServerAutodetect>(); };
        // These servers work in folders under _work, so they are stopped before that directory is
        // removed with the test object.
        _dlna.reset();
        _ftp.reset();
        _samba.reset();
        AppState::setInstanceForTest(nullptr);
    }

    // init() leaves _found empty, so the scan answers with no servers and ends in the toast. The
    // count shows that the button in the empty list went through the page's scanner exactly once.
    void emptyListOffersTheScan()
    {
        openPage();
        QVERIFY(settled(QStringLiteral("serverListEmpty")));
        QCOMPARE(text(QStringLiteral("emptyStateTitle")), QStringLiteral("No Home Media sources yet"));
        QVERIFY(click(QStringLiteral("emptyStateAction")));
        QTRY_COMPARE(toast(), QStringLiteral("No media servers found. Make sure this device is on the same Wi-Fi, or add "
                                             "the server by its address."));
        QCOMPARE(_scans, 1);
    }

    // SMB has a case of its own because it needs a share picked before the test can succeed.
    void addsByAddress_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("webdav") << "webdav";
        QTest::newRow("ftp") << "ftp";
        QTest::newRow("dlna") << "dlna";
    }
    // The rows differ in how the form is filled; the test, the save and the keyring checks are
    // common. An empty found or password marks what a kind does not have, and the checks further
    // down branch on that.
    void addsByAddress()
    {
        QFETCH(QString, kind);
        openPage();
        QVERIFY(click(QStringLiteral("serverAdd")));
        QVERIFY(settled(QStringLiteral("serverFormTitle")));
        QCOMPARE(text(QStringLiteral("serverFormTitle")), QStringLiteral("Add Server"));
        QString password;
        QString line;
        QString found;
        if (kind == QLatin1String("webdav")) {
            password = test::ApacheServer::password();
            QVERIFY(fillWebdav(password));
            found = QStringLiteral("http://127.0.0.1:%1/dav").arg(_apache.httpPort());
            line = QStringLiteral("WebDAV · 127.0.0.1");
        } else if (kind == QLatin1String("ftp")) {
            password = _ftp->password();
            QVERIFY(click(QStringLiteral("serverType-ftp")));
            QVERIFY(type(QStringLiteral("serverHost"), QStringLiteral("ftp://127.0.0.1:%1").arg(_ftp->port())));
            QVERIFY(type(QStringLiteral("serverUser"), _ftp->user()));
            QVERIFY(type(QStringLiteral("serverPass"), password));
            found = QStringLiteral("127.0.0.1:%1/").arg(_ftp->port());
            line = QStringLiteral("FTP · 127.0.0.1");
        } else {
            // No type is clicked in this branch because a new form is already on DLNA, and that
            // type shows no sign-in fields.
            QVERIFY(!shown(QStringLiteral("serverUser")));
            QVERIFY(type(QStringLiteral("serverHost"), QStringLiteral("127.0.0.1")));
            QVERIFY(!shown(QStringLiteral("serverPort")));
            // The test's minidlna has a port of its own, so the port is entered by hand, and its
            // field appears only once Advanced is open.
            QVERIFY(click(QStringLiteral("serverAdvanced")));
            QVERIFY(type(QStringLiteral("serverPort"), QString::number(_dlna->port())));
            line = QStringLiteral("DLNA · 127.0.0.1");
        }
        QVERIFY(click(QStringLiteral("serverTest")));
        // The button's own label carries the state of the test, so polling its text is the way to
        // wait for the result.
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("serverTest")), QStringLiteral("Connected"), 30000);
        QVERIFY(!shown(QStringLiteral("serverLanNote")));
        if (found.isEmpty()) {
            QVERIFY(!shown(QStringLiteral("serverFound")));
        } else {
            QCOMPARE(text(QStringLiteral("serverFoundText")), QStringLiteral("Found: ") + found);
            // The address typed into the host became its parts.
            QCOMPARE(text(QStringLiteral("serverHost")), QStringLiteral("127.0.0.1"));
            // Advanced may already be open after the address was split, so it is clicked only
            // while the port is hidden.
            if (!shown(QStringLiteral("serverPort")))
                QVERIFY(click(QStringLiteral("serverAdvanced")));
            QCOMPARE(text(QStringLiteral("serverPort")),
                     QString::number(kind == QLatin1String("webdav") ? _apache.httpPort() : _ftp->port()));
            if (kind == QLatin1String("webdav"))
                QCOMPARE(text(QStringLiteral("serverPath")), QStringLiteral("/dav"));
        }
        // Taken after the successful test. An unchanged count after Save shows that a form that
        // has just passed is not tested a second time.
        const int checks = _checks;
        QVERIFY(click(QStringLiteral("serverSave")));
        QTRY_VERIFY(!formOpen());
        QCOMPARE(_checks, checks);
        QTRY_COMPARE(toast(), QStringLiteral("Server saved"));

        const std::optional<MediaConnection> server = onlyServer();
        QVERIFY(server);
        QTRY_COMPARE(text(QStringLiteral("serverLine-") + server->id), line);
        // No name was typed, so the tile's title falls back to the host.
        QCOMPARE(text(QStringLiteral("serverTitle-") + server->id), QStringLiteral("127.0.0.1"));
        // Every kind streams from a server at home: no "downloaded first" note.
        QVERIFY(!shown(QStringLiteral("serverNote-") + server->id));
        QVERIFY(!shown(QStringLiteral("remoteTag-") + server->id));
        // A missing list becomes an empty string, which fails the next check with a clear message.
        // The list must hold the server's id but not its password, which has a keyring entry of
        // its own.
        const QString list = secretTool(_service, QString(MediaSourceStore::storageKey)).value_or(QString());
        QVERIFY(list.contains(server->id));
        if (password.isEmpty()) {
            // DLNA has no sign-in, so not even an empty entry may be written for it.
            QCOMPARE(secretTool(_service, MediaSourceStore::secretKey(server->id)), std::nullopt);
        } else {
            QCOMPARE(secretTool(_service, MediaSourceStore::secretKey(server->id)), password);
            QVERIFY(!list.contains(password));
        }
    }

    // Two servers are added in turn: the first cannot be saved until a share is picked, the second
    // can be saved in spite of a failed test.
    void sambaWithSharesAndAWrongPassword()
    {
        openPage();
        QVERIFY(click(QStringLiteral("serverAdd")));
        QVERIFY(click(QStringLiteral("serverType-smb")));
        QVERIFY(type(QStringLiteral("serverHost"), QStringLiteral("smb://127.0.0.1:%1").arg(_samba->port())));
        QVERIFY(type(QStringLiteral("serverUser"), QString::fromLatin1(test::Samba::user)));
        QVERIFY(type(QStringLiteral("serverPass"), QString::fromLatin1(test::Samba::password)));
        // Save tests first: several shares fail without "Save anyway".
        QVERIFY(click(QStringLiteral("serverSave")));
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("serverTest")), QStringLiteral("Failed"), 30000);
        QCOMPARE(text(QStringLiteral("serverError")), QStringLiteral("This server has several shares; pick one."));
        QVERIFY(settled(QStringLiteral("share-media")));
        QVERIFY(shown(QStringLiteral("share-ro")));
        QVERIFY(!shown(QStringLiteral("serverSaveAnyway")));
        QVERIFY(store().servers().isEmpty());
        // A chip tests again with its share; then Save closes untested.
        QVERIFY(click(QStringLiteral("share-media")));
        // The label still reads "Failed" from the first test. Seeing it change within 5 seconds
        // shows that the chip started a new test by itself, before the longer wait for its result.
        QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("serverTest")) != QStringLiteral("Failed"), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(text(QStringLiteral("serverTest")) == QStringLiteral("Connected"),
                                  qPrintable(text(QStringLiteral("serverError"))), 30000);
        QCOMPARE(text(QStringLiteral("serverFoundText")), QStringLiteral("Found: 127.0.0.1 · media"));
        // With the share settled there is nothing left to pick, so the chips are gone.
        QVERIFY(!shown(QStringLiteral("share-media")));
        const int checks = _checks;
        QVERIFY(click(QStringLiteral("serverSave")));
        QTRY_VERIFY(!formOpen());
        QCOMPARE(_checks, checks);
        QTRY_VERIFY(onlyServer());
        const std::optional<MediaConnection> smb = onlyServer();
        QCOMPARE(smb->share, QStringLiteral("media"));
        QTRY_COMPARE(text(QStringLiteral("serverLine-") + smb->id), QStringLiteral("SMB · 127.0.0.1"));
        QVERIFY(!shown(QStringLiteral("serverNote-") + smb->id));

        // A wrong password: the sentence and "Save anyway", which saves untested.
        QVERIFY(click(QStringLiteral("serverAdd")));
        QVERIFY(fillWebdav(QStringLiteral("not-it")));
        QVERIFY(click(QStringLiteral("serverSave")));
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("serverError")),
                                  QStringLiteral("The user name or password was not accepted. Make sure this user may "
                                                 "use WebDAV on this device."),
                                  30000);
        // Read once the error is shown, so the failed test is already counted and a further one
        // would be noticed.
        const int tested = _checks;
        QVERIFY(click(QStringLiteral("serverSaveAnyway")));
        QTRY_VERIFY(!formOpen());
        QCOMPARE(_checks, tested);
        QTRY_COMPARE(store().servers().size(), 2);
        // The new server is the last in the list. Its password is stored as typed although Apache
        // refused it.
        QCOMPARE(secretTool(_service, MediaSourceStore::secretKey(store().servers().last().id)), QStringLiteral("not-it"));
    }

    // Four edits of one server, each starting from what the one before it saved, so their order
    // matters.
    void editsAServer()
    {
        MediaConnection dav = saved(MediaSourceType::webdav, _apache.httpPort(), QStringLiteral("Attic"));
        dav.basePath = QStringLiteral("/dav");
        dav.username = test::ApacheServer::user();
        dav = put(dav, test::ApacheServer::password());
        // The key is made from the id alone, so it stays valid while the name, port and type
        // change below.
        const QString secret = MediaSourceStore::secretKey(dav.id);
        openPage();
        // Opens the tile's menu, picks Edit and waits for the form; it is false as soon as one of
        // these steps fails.
        auto edit = [&] {
            return click(QStringLiteral("serverMenu-") + dav.id) && click(QStringLiteral("serverEdit-") + dav.id)
                && settled(QStringLiteral("serverFormTitle"));
        };

        // Bullets and Advanced open for a port that is not 80; a name-only
        // change after a test saves untested, the password untouched.
        QVERIFY(edit());
        QCOMPARE(text(QStringLiteral("serverFormTitle")), QStringLiteral("Edit Server"));
        QCOMPARE(text(QStringLiteral("serverPass")), ServerForm::kBullets);
        QVERIFY(shown(QStringLiteral("serverPort")));
        QVERIFY(click(QStringLiteral("serverPass"))); // the cursor alone edits nothing
        // Apache accepts only the right password, so "Connected" means that the stored one was
        // used and not the bullets shown in the field.
        QVERIFY(click(QStringLiteral("serverTest")));
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("serverTest")), QStringLiteral("Connected"), 30000);
        QVERIFY(type(QStringLiteral("serverName"), QStringLiteral("Loft")));
        // Counted after the test, so the comparison covers Save alone.
        int checks = _checks;
        QVERIFY(click(QStringLiteral("serverSave")));
        QTRY_VERIFY(!formOpen());
        QCOMPARE(_checks, checks);
        QTRY_COMPARE(text(QStringLiteral("serverTitle-") + dav.id), QStringLiteral("Loft"));
        QCOMPARE(secretTool(_service, secret), test::ApacheServer::password());

        // A port change tests again.
        QVERIFY(edit());
        QVERIFY(click(QStringLiteral("serverTest")));
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("serverTest")), QStringLiteral("Connected"), 30000);
        // The leading zero changes the text but not the port: 8080 becomes 08080, which still
        // reads as 8080. The form sees an edit and tests again, and the test can still succeed.
        QVERIFY(type(QStringLiteral("serverPort"), QStringLiteral("0") + QString::number(_apache.httpPort())));
        checks = _checks;
        QVERIFY(click(QStringLiteral("serverSave")));
        QTRY_VERIFY(!formOpen());
        // Exactly one more check, the one started by Save; the count was taken after the press on
        // Test.
        QCOMPARE(_checks, checks + 1);

        // Clearing the password deletes it.
        QVERIFY(edit());
        // Emptying the field is an edit, unlike leaving the bullets alone. The test that Save then
        // runs has no password and fails, which is why "Save anyway" is needed.
        QVERIFY(type(QStringLiteral("serverPass"), QString()));
        QVERIFY(click(QStringLiteral("serverSave")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("serverSaveAnyway")), 30000);
        QVERIFY(click(QStringLiteral("serverSaveAnyway")));
        QTRY_VERIFY(!formOpen());
        QTRY_COMPARE(secretTool(_service, secret), std::nullopt);
        // The stored connection has to agree with the keyring, or the form would show bullets for
        // a password that no longer exists.
        QVERIFY(!store().byId(dav.id)->hasPassword());

        // Switching to DLNA deletes a password given meanwhile.
        put(*store().byId(dav.id), QStringLiteral("again"));
        QVERIFY(edit());
        QVERIFY(click(QStringLiteral("serverType-dlna")));
        QVERIFY(!shown(QStringLiteral("serverPass")));
        checks = _checks;
        QVERIFY(click(QStringLiteral("serverSave")));
        QTRY_VERIFY(!formOpen());
        // The switch to DLNA is saved without a connection test, so the count does not move.
        QCOMPARE(_checks, checks);
        QTRY_COMPARE(secretTool(_service, secret), std::nullopt);
        QCOMPARE(store().byId(dav.id)->type, MediaSourceType::dlna);
        QCOMPARE(toast(), QStringLiteral("Server saved"));
    }

    // Two servers get the same kinds of data and one is removed; the other shows that the clean-up
    // goes by id and leaves its neighbour alone.
    void removesAServerAndWhatIsKeptForIt()
    {
        MediaConnection smb = saved(MediaSourceType::smb, _samba->port());
        // With no name the question has to fall back to the host, which the message below checks.
        smb.name.clear();
        smb.share = QStringLiteral("media");
        smb = put(smb, QStringLiteral("pw"));
        const MediaConnection other = put(saved(MediaSourceType::ftp, _ftp->port(), QStringLiteral("Other")));
        TvMediaResume &resume = TvMediaResume::instance();
        // The resume points go to a file of the test's own, which is read back at the end.
        resume.path = _support->file(QStringLiteral("tv_media_resume.json"));
        using std::chrono::milliseconds;
        // The key is the server's id, a zero character and the file's path. The point is one
        // minute into a ten-minute video: 60000 of 600000 milliseconds.
        resume.save(smb.id + QChar(0) + QStringLiteral("a.mkv"), milliseconds(60000), milliseconds(600000));
        resume.save(other.id + QChar(0) + QStringLiteral("b.mkv"), milliseconds(60000), milliseconds(600000));
        MediaPosters &posters = MediaPosters::instance();
        // Both servers mark the same folder but with different kinds, so a mark read from or
        // removed for the wrong server would show.
        posters.setMark(smb.id, QStringLiteral("/Films/"), PosterKind::movie);
        posters.setMark(other.id, QStringLiteral("/Films/"), PosterKind::series);
        openPage();

        // Cancel keeps everything.
        QVERIFY(click(QStringLiteral("serverMenu-") + smb.id));
        QVERIFY(click(QStringLiteral("serverDelete-") + smb.id));
        QVERIFY(settled(QStringLiteral("confirmMessage")));
        QCOMPARE(text(QStringLiteral("confirmMessage")), QStringLiteral("Remove “127.0.0.1” from your servers?"));
        QVERIFY(click(QStringLiteral("confirmNo")));
        QTRY_VERIFY(!shown(QStringLiteral("confirmMessage")));
        QCOMPARE(store().servers().size(), 2);
        QCOMPARE(secretTool(_service, MediaSourceStore::secretKey(smb.id)), QStringLiteral("pw"));
        QVERIFY(posters.markOf(smb.id, QStringLiteral("/Films/")));

        // Confirming removes the tile, the secret, its resume points and posters.
        QVERIFY(click(QStringLiteral("serverMenu-") + smb.id));
        QVERIFY(click(QStringLiteral("serverDelete-") + smb.id));
        QVERIFY(click(QStringLiteral("confirmYes")));
        QTRY_VERIFY(!shown(QStringLiteral("server-") + smb.id));
        QCOMPARE(store().servers().size(), 1);
        // The tile and the list are already gone here, while the keyring entry and the poster
        // marks may follow a moment later, so these two are polled.
        QTRY_COMPARE(secretTool(_service, MediaSourceStore::secretKey(smb.id)), std::nullopt);
        QTRY_COMPARE(posters.markOf(smb.id, QStringLiteral("/Films/")), std::nullopt);
        QCOMPARE(posters.markOf(other.id, QStringLiteral("/Films/")), std::optional<PosterKind>(PosterKind::series));
        // Read straight from the file and not through resume, so the check covers what reached the
        // disk and not just what is in memory.
        QFile file(*resume.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(!written.contains(smb.id.toUtf8()));
        QVERIFY(written.contains(other.id.toUtf8()));
    }

    void scanOffersWhatIsNotSaved()
    {
        const MediaConnection ftp = put(saved(MediaSourceType::ftp, _ftp->port(), QStringLiteral("Saved FTP")));
        MediaConnection dlna = saved(MediaSourceType::dlna, _dlna->port(), QStringLiteral("Zelvo Test DLNA"));
        MediaConnection smb = saved(MediaSourceType::smb, 445, QString());
        // The same type, host and port as the saved server under another name. It must still count
        // as saved, so the three servers found give two rows.
        MediaConnection ftpAgain = saved(MediaSourceType::ftp, _ftp->port(), QStringLiteral("Lab FTP"));
        _found = {dlna, smb, ftpAgain};
        openPage();
        QVERIFY(click(QStringLiteral("serverScan")));
        QVERIFY(settled(QStringLiteral("foundServersTitle")));
        QCOMPARE(text(QStringLiteral("foundServersTitle")), QStringLiteral("Servers Found (2)"));
        QCOMPARE(text(QStringLiteral("foundTitle0")), QStringLiteral("Zelvo Test DLNA"));
        // A server with a name has its address on the second line. The SMB server has no name, so
        // its address moves up to the title and is not repeated below it.
        QCOMPARE(text(QStringLiteral("foundLine0")), QStringLiteral("127.0.0.1"));
        QCOMPARE(text(QStringLiteral("foundTitle1")), QStringLiteral("127.0.0.1"));
        QCOMPARE(text(QStringLiteral("foundLine1")), QStringLiteral("SMB — sign in"));
        QVERIFY(!shown(QStringLiteral("found2")));

        // DLNA is saved at once.
        QVERIFY(click(QStringLiteral("found0")));
        QTRY_COMPARE(toast(), QStringLiteral("Server saved"));
        QTRY_COMPARE(store().servers().size(), 2);
        QCOMPARE(store().servers().last().type, MediaSourceType::dlna);

        // SMB opens the form filled in; nothing is saved before Save.
        QVERIFY(click(QStringLiteral("serverScan")));
        QVERIFY(settled(QStringLiteral("foundServersTitle")));
        // FTP and now DLNA are saved, so one of the three is left. Rows are numbered anew for each
        // scan, which makes found0 the SMB server this time.
        QCOMPARE(text(QStringLiteral("foundServersTitle")), QStringLiteral("Servers Found (1)"));
        QVERIFY(click(QStringLiteral("found0")));
        QVERIFY(settled(QStringLiteral("serverFormTitle")));
        QCOMPARE(text(QStringLiteral("serverFormTitle")), QStringLiteral("Add Server"));
        QCOMPARE(text(QStringLiteral("serverHost")), QStringLiteral("127.0.0.1"));
        QCOMPARE(text(QStringLiteral("serverPass")), QString());
        // 445 is the standard SMB port, so Advanced has no reason to open by itself.
        QVERIFY(!shown(QStringLiteral("serverPort")));
        QCOMPARE(store().servers().size(), 2);
        QTest::keyClick(_harness->window(), Qt::Key_Escape);
        QTRY_VERIFY(!formOpen());
        QCOMPARE(store().servers().size(), 2);
        QCOMPARE(store().servers().first().id, ftp.id);

        // With everything saved, the no-servers toast.
        _found = {dlna, ftpAgain};
        QVERIFY(click(QStringLiteral("serverScan")));
        QTRY_COMPARE(toast(), QStringLiteral("No media servers found. Make sure this device is on the same Wi-Fi, or add "
                                             "the server by its address."));
        // Three presses on the button, three scans: no press started a second one.
        QCOMPARE(_scans, 3);
    }

    void scanAcrossATripAway()
    {
        MediaConnection dlna = saved(MediaSourceType::dlna, _dlna->port(), QStringLiteral("Zelvo Test DLNA"));
        openPage();
        _found = {dlna};
        _hold = std::make_shared<remote::Shared<bool>>();
        // The scan clears _hold as soon as it starts, so this copy is what releases it later.
        const std::shared_ptr<remote::Shared<bool>> first = _hold;
        QVERIFY(click(QStringLiteral("serverScan")));
        QTRY_VERIFY(state()->scanning());
        QVERIFY(shown(QStringLiteral("serverScanning")));
        // A press while scanning does nothing.
        state()->scan();
        QVERIFY(!shown(QStringLiteral("serverScan"))->isEnabled());
        QCOMPARE(_scans, 1);
        // Away and back during the first scan: one more scan, whose answer wins.
        QPointer<LifecycleListener> listener = state()->lifecycle();
        QVERIFY(listener);
        listener->hide();
        listener->show();
        // The held scan took its answer when it started and still returns the DLNA server; this
        // empty list is for the second scan, which is not held.
        _found = {};
        first->set(true);
        QTRY_VERIFY(!state()->scanning());
        QCOMPARE(_scans, 2);
        // The second answered nothing: the first answer stands.
        QVERIFY(settled(QStringLiteral("foundServersTitle")));
        QCOMPARE(text(QStringLiteral("foundServersTitle")), QStringLiteral("Servers Found (1)"));
        QTRY_VERIFY(!listener);
        QTest::keyClick(_harness->window(), Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("foundServersTitle")));

        // Still away when the first scan ends: the second waits for the return.
        _found = {dlna};
        _hold = std::make_shared<remote::Shared<bool>>();
        const std::shared_ptr<remote::Shared<bool>> again = _hold;
        QVERIFY(click(QStringLiteral("serverScan")));
        QTRY_VERIFY(state()->lifecycle());
        // Away without a return this time, so releasing the held scan must not start the next one
        // yet.
        state()->lifecycle()->pause();
        again->set(true);
        // That nothing starts cannot be polled for, so the event loop gets a fixed time in which a
        // scan begun too early would show. The count of 3 is the two scans from before plus the
        // held one.
        QTest::qWait(200);
        QCOMPARE(_scans, 3);
        QVERIFY(state()->scanning());
        state()->lifecycle()->show();
        QTRY_VERIFY(!state()->scanning());
        // The return starts the second scan of this round, the fourth of the case.
        QCOMPARE(_scans, 4);
        QVERIFY(settled(QStringLiteral("foundServersTitle")));
    }

    void outsideOfferForANewServer()
    {
        const QString url = QStringLiteral("https://127.0.0.1:%1/dav/").arg(_apache.httpsPort());
        // The address is captured by value because the factory stays set until cleanup(), after
        // this function's variables are gone.
        MediaSourceService::detectorFactory = [url] {
            return std::make_unique<ScriptedDetector>(QHash<QString, QString> {{QStringLiteral("192.168.7.20"), url}});
        };
        openPage();
        QVERIFY(click(QStringLiteral("serverAdd")));
        QVERIFY(type(QStringLiteral("serverHost"), QStringLiteral("192.168.7.20")));
        // Dismissing the question leaves the sheet open and saves nothing.
        QVERIFY(click(QStringLiteral("serverSave")));
        QVERIFY(settled(QStringLiteral("remoteAskTitle")));
        QTest::keyClick(_harness->window(), Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("remoteAskTitle")));
        QVERIFY(formOpen());
        QVERIFY(store().servers().isEmpty());

        // Both, signed in against the real server: saved with the outside password.
        QVERIFY(click(QStringLiteral("serverSave")));
        QVERIFY(click(QStringLiteral("remoteReach-both")));
        QVERIFY(type(QStringLiteral("remoteUserField"), test::ApacheServer::user()));
        QVERIFY(type(QStringLiteral("remotePassField"), test::ApacheServer::password()));
        QVERIFY(click(QStringLiteral("remoteConnect")));
        // Longer than the usual wait, because the form closes only after a real sign-in over
        // https.
        QTRY_VERIFY_WITH_TIMEOUT(!formOpen(), 20000);
        QTRY_COMPARE(toast(), QStringLiteral("Outside access saved"));
        const std::optional<MediaConnection> server = onlyServer();
        QVERIFY(server);
        QCOMPARE(server->reach, MediaReach::both);
        // The outside password has a key of its own, apart from the one used for the password at
        // home.
        QCOMPARE(secretTool(_service, MediaSourceStore::outsideSecretKey(server->id)), test::ApacheServer::password());
        QTRY_COMPARE(text(QStringLiteral("remoteTag-") + server->id), QStringLiteral("Home + Outside"));
    }

    // The detector finds nothing for any host, so the outside address of the first server can come
    // only from what was saved with it. The second server has none, which gives the shared steps
    // both situations.
    void outsideAccessOfASavedServer()
    {
        const QString url = QStringLiteral("https://127.0.0.1:%1/dav/").arg(_apache.httpsPort());
        MediaSourceService::detectorFactory = [] {
            return std::make_unique<ScriptedDetector>(QHash<QString, QString> {});
        };
        MediaConnection dav = saved(MediaSourceType::webdav, 80, QStringLiteral("Home"));
        dav.host = QStringLiteral("192.168.7.21");
        dav = put(dav.withReach(MediaReach::both, RemoteEndpoint {url, test::ApacheServer::user(), {}}));
        MediaConnection bare = saved(MediaSourceType::webdav, 80, QStringLiteral("Bare"));
        bare.host = QStringLiteral("192.168.7.22");
        bare = put(bare);
        outsideOfSavedServers(dav, bare);
    }

    void aRefusedWriteIsReported()
    {
        RefusingStorage refusing;
        // Exempts this warning from the rule set in init() and also demands it: the case fails if
        // the message never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot save the servers")));
        // Replaces the service from init() before the page opens, so the page works on the
        // refusing storage from the start.
        MediaSourceService::setInstanceForTest(
            std::make_unique<MediaSourceService>(std::make_unique<MediaSourceStore>(refusing)));
        openPage();
        QVERIFY(click(QStringLiteral("serverAdd")));
        QVERIFY(type(QStringLiteral("serverHost"), QStringLiteral("127.0.0.1")));
        QVERIFY(click(QStringLiteral("serverSave")));
        QTRY_VERIFY(!formOpen());
        QTRY_VERIFY(!toast().isEmpty());
        // The form closes although the write failed, so the toast is what tells the user, and it
        // has to be marked as an error.
        QVERIFY(item(QStringLiteral("appToast"))->property("error").toBool());
        QVERIFY(toast() != QStringLiteral("Server saved"));
        // The server must not stay in the list in memory either, or the page would show one that
        // is gone after a restart.
        QVERIFY(store().servers().isEmpty());
        // The storage is a local variable and ends with this function, before cleanup() runs, so
        // the page is closed while it still exists.
        _harness.reset();
    }
};

ZELVO_TEST_MAIN(ServerScreenTest)
#include "tst_serverscreen.moc"

} // namespace tst_serverscreen
