// Links of a provider's playlist that the player does not open, live and
// on demand, on real libmpv: schemes it does not play and links that would
// make libav listen for connections or read a local file. Nothing listens,
// nothing is read, and the error card offers Try again.
#include "ui/player/playerscreenkit.h"

#include "data/catalog/catalog.h"
#include "player/slots/openplaybacks.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerlinks {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// A port of 127.0.0.1 that nothing listens on now.
quint16 freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

bool listensOn(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

// Whether something holds the FIFO open for reading (opening its writing
// end without blocking succeeds only then).
bool fifoHasReader(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

class PlayerLinksTest : public QObject {
    Q_OBJECT

    ItemPtr item(Section section, const QString &name) const
    {
        for (const ItemPtr &each : AppState::instance().catalog()->items(section)) {
            if (each->name == name)
                return each;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = missingDisplay();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        QVERIFY(_dir.isValid());
        _fifo = QFile::encodeName(_dir.filePath(QStringLiteral("local.ts")));
        QCOMPARE(::mkfifo(_fifo.constData(), 0600), 0);
        _port = freePort();
        QVERIFY(_port > 0);

        _account = std::make_unique<KitAccount>();
        QVERIFY(_account->start());
        const QList<std::pair<QString, QString>> links = {
            {QStringLiteral("RTSP"), QStringLiteral("rtsp://127.0.0.1:%1/live").arg(_port)},
            {QStringLiteral("RTMP"), QStringLiteral("rtmp://127.0.0.1:%1/live/x").arg(_port)},
            {QStringLiteral("MMS"), QStringLiteral("mms://127.0.0.1:%1/x").arg(_port)},
            {QStringLiteral("SRT"), QStringLiteral("srt://127.0.0.1:%1").arg(_port)},
            {QStringLiteral("Listening"), QStringLiteral("tcp://127.0.0.1:%1?listen=1").arg(_port)},
            {QStringLiteral("Local file"), QStringLiteral("file://") + QString::fromLocal8Bit(_fifo)},
        };
        QByteArray playlist = "#EXTM3U\n";
        for (const auto &[name, link] : links) {
            playlist += QStringLiteral("#EXTINF:-1 tvg-type=\"live\" group-title=\"Links\",%1\n%2\n")
                            .arg(name, link)
                            .toUtf8();
            playlist += QStringLiteral("#EXTINF:-1 tvg-type=\"movie\" group-title=\"Films\",%1 film\n%2\n")
                            .arg(name, link)
                            .toUtf8();
        }
        _account->provider().setPage(QStringLiteral("/links.m3u"), "audio/x-mpegurl", playlist);
        const Profile profile(QStringLiteral("links"), QStringLiteral("Links"),
                              _account->provider().baseUrl() + QStringLiteral("/links.m3u"), {}, {},
                              ProfileKind::m3u);
        AppState &state = AppState::instance();
        QCoro::waitFor(state.profiles().upsert(profile));
        QCoro::waitFor(state.openProfile(profile));
        QCOMPARE(QCoro::waitFor(state.refresh()).kind, RefreshOutcomeKind::ok);
        _window = videoWindow();
        QVERIFY(_window->isExposed());
    }
    void cleanupTestCase()
    {
        _window.reset();
        _account.reset();
    }
    void init() { installCountingDownloads(); }
    void cleanup()
    {
        _screen.reset();
        OpenPlaybacks::resetForTest();
        DownloadService::setInstance(nullptr);
    }

    void refusedLinkShowsTheCard_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("vod");
        for (const char *name : {"RTSP", "RTMP", "MMS", "SRT", "Listening", "Local file"}) {
            QTest::addRow("%s live", name) << QString::fromLatin1(name) << false;
            QTest::addRow("%s on demand", name) << QString::fromLatin1(name) << true;
        }
    }
    void refusedLinkShowsTheCard()
    {
        QFETCH(QString, name);
        QFETCH(bool, vod);
        if (vod) {
            const ItemPtr movie = item(Section::movies, name + QStringLiteral(" film"));
            QVERIFY2(movie, qPrintable(name));
            _screen = showScreen(*_window, nullptr, {},
                                 VodTarget{movie, std::nullopt, {}, std::chrono::milliseconds(0), std::nullopt});
        } else {
            const auto channel = std::dynamic_pointer_cast<const Channel>(item(Section::live, name));
            QVERIFY2(channel, qPrintable(name));
            _screen = showScreen(*_window, channel, {channel}, std::nullopt);
        }
        // Live, the reconnect attempts run first (0.5 + 1 + ... + 2.5 s).
        bool listened = false;
        bool read = false;
        const auto cardShows = [&] {
            listened = listened || listensOn(_port);
            read = read || fifoHasReader(_fifo);
            return !_screen->errorCard().isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(cardShows(), 30000);
        QVERIFY(!listened);
        QVERIFY(!read);
        QVERIFY(!_screen->started());
        const QVariantMap card = _screen->errorCard();
        QCOMPARE(card.value(QStringLiteral("title")).toString(), QStringLiteral("Couldn't open the stream"));
        const QVariantMap first = card.value(QStringLiteral("actions")).toList().value(0).toMap();
        QCOMPARE(first.value(QStringLiteral("id")).toString(), QStringLiteral("retry"));
        QVERIFY(first.value(QStringLiteral("primary")).toBool());

        // Try again refuses the link again and the card comes back.
        _screen->errorAction(QStringLiteral("retry"));
        QTRY_VERIFY_WITH_TIMEOUT(cardShows(), 30000);
        QVERIFY(!listened);
        QVERIFY(!read);
    }

private:
    QTemporaryDir _dir;
    QByteArray _fifo;
    quint16 _port = 0;
    std::unique_ptr<KitAccount> _account;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<PlayerScreen> _screen;
};

ZELVO_PLAYER_TEST_MAIN(PlayerLinksTest)

#include "tst_playerlinks.moc"
} // namespace tst_playerlinks
