// A slot's libmpv player carries the stream tuning, accepts only stream
// addresses, names a link in its error texts only redacted, and sends the
// account's request headers.
#include "player/mpv/mpvoptions.h"
#include "player/playererror.h"
#include "player/slots/playerslot.h"
#include "player/playertestkit.h"
#include "support/procstatus.h"

#include <QFile>
#include <QSignalSpy>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>

// Its own namespace: the files of a test folder compile together.
namespace tst_playerslot {
#endif

using namespace zelvo;
using namespace zelvo::test;

class PlayerSlotTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void tuningReadsBack_data();
    void tuningReadsBack();
    void refusesAddressesThatAreNoStream_data();
    void refusesAddressesThatAreNoStream();
    void errorTextsShowTheLinkRedacted_data();
    void errorTextsShowTheLinkRedacted();
    void sendsTheAccountHeaders();
    void memoryFreedOnAnotherThreadGoesBack();

private:
    // Outside the slots section, since Qt Test would run a private slot without arguments as a
    // case.
    std::shared_ptr<PlayerSlot> createSlot(const QString &url, bool live);
    QString read(MpvPlayer *player, const QString &name);

    // Made once in initTestCase() and handed to the provider of the case that really plays a
    // stream.
    FakeMedia _media;
    // One exposed window for all cases; its content item is the parent each slot is created with.
    std::unique_ptr<QQuickWindow> _window;
    // A member and not a local, so that cleanup() can dispose of the slot even when a check has
    // left the case early.
    std::shared_ptr<PlayerSlot> _slot;
};

void PlayerSlotTest::initTestCase()
{
    const QString missing = missingDisplay();
    // A failure in initTestCase() keeps Qt Test from running the cases, so a machine without a
    // display gives one clear message instead of a timeout per row.
    if (!missing.isEmpty())
        QFAIL(qPrintable(missing));
    _media = FakeMedia::ensure();
    QVERIFY2(_media.isValid(), qPrintable(_media.error));
    _window = videoWindow();
    QVERIFY(_window->isExposed());
}

void PlayerSlotTest::cleanup()
{
    // Put back first, because the hook that sendsTheAccountHeaders() installs refers to a local of
    // that case, which is gone by now.
    PlayerSlot::headersFor = &PlayerSlot::_noHeaders;
    if (_slot) {
        // The exchange empties the member before the disposal starts, so the task holds this
        // reference and the next case begins without a slot.
        auto disposed = start(PlayerSlot::dispose(std::exchange(_slot, nullptr)));
        QTRY_VERIFY_WITH_TIMEOUT(disposed->done, 15000);
    }
    // Players may go a little after their slot. Waiting here lets the refusal case compare the
    // count with zero directly.
    QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
}

// Returns null when the slot was refused or did not come in time, so callers check the result
// before using it.
std::shared_ptr<PlayerSlot> PlayerSlotTest::createSlot(const QString &url, bool live)
{
    auto created = start(PlayerSlot::create(url, live, false, true, _window->contentItem()));
    // On a timeout the macro leaves with a bare return, which a function with a result does not
    // allow. Inside the lambda it only ends the lambda; the case is marked as failed and the value
    // is still empty, so null is returned.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(created->done, 15000); }();
    if (!created->error.isEmpty())
        qWarning() << created->error;
    return created->value.value_or(nullptr);
}

// Turns any property into the text form the tuning table is written in, whatever type libmpv
// answers with.
QString PlayerSlotTest::read(MpvPlayer *player, const QString &name)
{
    const MpvReply reply = readProperty(player, name);
    // No row expects this text, so a property that cannot be read fails the comparison and names
    // its reason in the output.
    if (!reply.ok())
        return QStringLiteral("<unreadable>");
    const QVariant &value = reply.value;
    if (value.typeId() == QMetaType::QVariantMap) {
        QStringList pairs;
        // A QVariantMap is sorted by key, so the expected texts list their pairs alphabetically:
        // reconnect, reconnect_delay_max, reconnect_streamed.
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            pairs << it.key() + u'=' + it.value().toString();
        return pairs.join(u',');
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    if (value.typeId() == QMetaType::Double) {
        // Some options are stored as floats: 0.6 reads back as 0.6000000238.
        const double number = value.toDouble();
        // Whole numbers take the integer way, as six significant digits would turn 3600000 into
        // 3.6e+06. The rest is cut to six digits, which makes 0.6000000238 read as 0.6 again.
        return number == double(qint64(number)) ? QString::number(qint64(number)) : QString::number(number, 'g', 6);
    }
    if (value.typeId() == QMetaType::QVariantList) {
        // Object settings lists ("vo") read back as maps with a name.
        QStringList names;
        for (const QVariant &entry : value.toList())
            names << entry.toMap().value(QStringLiteral("name")).toString();
        return names.join(u',');
    }
    return value.toString();
}

void PlayerSlotTest::tuningReadsBack_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("expected");
    // Both expectations side by side, so a difference between live and on demand is visible in one
    // line. The cache sizes are bytes: 4194304 is 4 MiB, 16777216 is 16 MiB and 67108864 is 64
    // MiB.
    struct Row {
        const char *property;
        const char *live;
        const char *onDemand;
    };
    // As libmpv reads them back; live and on-demand differ only in the
    // probing, read-ahead and cache rows.
    const Row rows[] = {
        {"network-timeout", "15", "15"},
        {"user-agent", "Zelvo IPTV Streamer/1.0", "Zelvo IPTV Streamer/1.0"},
        {"demuxer-lavf-probesize", "500000", "2000000"},
        {"demuxer-lavf-analyzeduration", "0.6", "2"},
        {"cache", "yes", "yes"},
        {"cache-pause-initial", "no", "no"},
        {"demuxer-readahead-secs", "8", "30"},
        {"hr-seek", "yes", "yes"},
        {"hr-seek-framedrop", "no", "yes"},
        {"hwdec", "auto-safe", "auto-safe"},
        {"stream-lavf-o", "reconnect=1,reconnect_delay_max=4,reconnect_streamed=1",
         "reconnect=1,reconnect_delay_max=4,reconnect_streamed=1"},
        {"sub-auto", "fuzzy", "fuzzy"},
        {"cache-secs", "6", "3600000"}, // on demand: libmpv's own default
        {"demuxer-max-back-bytes", "4194304", "67108864"},
        {"demuxer-max-bytes", "16777216", "67108864"},
        {"demuxer-lavf-o", "protocol_whitelist=udp,rtp,tcp,tls,data,http,https,crypto,seg_max_retry=5,strict=experimental",
         "protocol_whitelist=udp,rtp,tcp,tls,data,http,https,crypto,seg_max_retry=5,strict=experimental"},
        {"osd-level", "0", "0"},
        {"keep-open", "yes", "yes"},
        {"vo", "libmpv", "libmpv"},
        // The window's one render thread draws every player: a render call
        // that waited for its frame's display time held up the others.
        {"video-timing-offset", "0", "0"},
        {"vid", "auto", "auto"},
    };
    for (const Row &row : rows) {
        // Each option becomes two cases with their own names, so a failure tells the option and
        // the kind of stream at once.
        QTest::addRow("live %s", row.property) << true << row.property << row.live;
        QTest::addRow("on-demand %s", row.property) << false << row.property << row.onDemand;
    }
}

void PlayerSlotTest::tuningReadsBack()
{
    QFETCH(bool, live);
    QFETCH(QString, property);
    QFETCH(QString, expected);
    // Nothing has to listen at this address: it only has to pass the address check, since the case
    // reads options and never calls open().
    _slot = createSlot(QStringLiteral("http://127.0.0.1:9/live/a/b/1.ts"), live);
    QVERIFY(_slot);
    QCOMPARE(read(_slot->player(), property), expected);
}

// "localFile" says that the address is one of the program's own files. It swaps the rule: files
// are accepted with it and refused without it, and for a web address it is the other way round.
void PlayerSlotTest::refusesAddressesThatAreNoStream_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("localFile");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("http") << "http://127.0.0.1:1/live/a/b/1.ts" << false << true;
    QTest::newRow("https") << "https://example.invalid/x.m3u8" << false << true;
    QTest::newRow("udp") << "udp://239.0.0.1:1234" << false << true;
    QTest::newRow("udp group as written in playlists") << "udp://@239.0.0.1:1234" << false << true;
    QTest::newRow("rtp group") << "rtp://@239.1.2.3:5000" << false << true;
    // IPv6 multicast addresses begin with ff, so this is a group as well; the brackets keep the
    // address apart from the port.
    QTest::newRow("udp group over IPv6") << "udp://[ff15::1]:1234" << false << true;
    // A unicast udp link binds its port on every interface.
    QTest::newRow("udp unicast") << "udp://0.0.0.0:1234" << false << false;
    // Nothing between the @ sign and the port names no group at all, so it is refused like a
    // unicast address.
    QTest::newRow("udp any interface") << "udp://@:1234" << false << false;
    QTest::newRow("rtp unicast") << "rtp://127.0.0.1:5000" << false << false;
    // Raw sockets: libav listens when the link asks.
    QTest::newRow("tcp listening") << "tcp://127.0.0.1:1234?listen=1" << false << false;
    QTest::newRow("tcp on every interface") << "tcp://0.0.0.0:1234?listen=2" << false << false;
    QTest::newRow("tls listening") << "tls://127.0.0.1:1234?listen=1" << false << false;
    QTest::newRow("tcp") << "tcp://127.0.0.1:1234" << false << false;
    // Stream schemes the player does not play.
    QTest::newRow("rtsp") << "rtsp://127.0.0.1/x" << false << false;
    QTest::newRow("rtmp") << "rtmp://127.0.0.1/live/x" << false << false;
    QTest::newRow("mms") << "mms://127.0.0.1/x" << false << false;
    QTest::newRow("srt") << "srt://127.0.0.1:1234" << false << false;
    QTest::newRow("file from a provider") << "file:///etc/passwd" << false << false;
    QTest::newRow("bare path from a provider") << "/etc/passwd" << false << false;
    QTest::newRow("libmpv's own schemes") << "av://lavfi:testsrc" << false << false;
    QTest::newRow("edl") << "edl://%10%/etc/passwd" << false << false;
    QTest::newRow("memory") << "memory://x" << false << false;
    // The scheme alone is not enough: three slashes leave the host empty.
    QTest::newRow("no host") << "http:///x" << false << false;
    QTest::newRow("own file") << "file:///tmp/rec.ts" << true << true;
    QTest::newRow("own file by path") << "/tmp/rec.ts" << true << true;
    QTest::newRow("own file flag is not for streams") << "http://127.0.0.1:1/x.ts" << true << false;
}

void PlayerSlotTest::refusesAddressesThatAreNoStream()
{
    QFETCH(QString, url);
    QFETCH(bool, localFile);
    QFETCH(bool, accepted);
    QCOMPARE(mpvoptions::acceptsUrl(url, localFile), accepted);
    // The remaining steps are about the refusal. An accepted address is only checked against the
    // rule, without building a player for it.
    if (accepted)
        return;
    // The same address by way of the slot: create() has to apply the rule itself and report the
    // refusal as the task's error, with no slot as its value.
    auto created = start(PlayerSlot::create(url, true, false, true, _window->contentItem(), localFile));
    QTRY_VERIFY_WITH_TIMEOUT(created->done, 5000);
    QVERIFY(!created->value);
    QVERIFY(!created->error.isEmpty());
    // Compared without waiting: a refused address must not leave a player behind, not even one
    // that is still going away.
    QCOMPARE(MpvPlayer::liveCount(), 0);
}

void PlayerSlotTest::errorTextsShowTheLinkRedacted_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("text");
    // Without a reason the link is handed to a slot, which refuses it.
    QTest::newRow("address refused by the slot")
        << "ftp://alice:s3cret@h/live/alice/s3cret/1.ts" << QString()
        << "not a stream address: ftp://h/live/***/***/1.ts";
    // The user and password before the host disappear. The path stays whole, since it does not
    // have the form of a live link with its two account parts.
    QTest::newRow("refusal, credentials in the link")
        << "rtmp://alice:s3cret@h/app/user" << "loading failed"
        << "libmpv refused rtmp://h/app/user: loading failed";
    // Everything after the bar is dropped, as headers can carry a session; the bar itself stays.
    // In the path, the two parts after "live" become asterisks.
    QTest::newRow("refusal, headers after the link")
        << "http://h/live/alice/s3cret/1.ts|Cookie=sid=s3cret" << "invalid parameter"
        << "libmpv refused http://h/live/***/***/1.ts|: invalid parameter";
}

void PlayerSlotTest::errorTextsShowTheLinkRedacted()
{
    QFETCH(QString, link);
    QFETCH(QString, reason);
    QFETCH(QString, text);
    QString shown;
    // The null string in the data row chooses the way through the slot. The other rows build the
    // error directly, so they need no libmpv to refuse anything.
    if (reason.isNull()) {
        auto created = start(PlayerSlot::create(link, true, false, true, _window->contentItem()));
        QTRY_VERIFY_WITH_TIMEOUT(created->done, 5000);
        QVERIFY(!created->value);
        shown = created->error;
    } else {
        // How the player words a file that libmpv does not take.
        const PlayerError error = PlayerError::aboutLink(QStringLiteral("libmpv refused %1: %2"), link, reason);
        // The text reaches catch sites both through what() and through message(), so the two must
        // carry the same redacted wording.
        QCOMPARE(QString::fromUtf8(error.what()), error.message());
        shown = error.message();
    }
    QCOMPARE(shown, text);
}

void PlayerSlotTest::sendsTheAccountHeaders()
{
    FakeProvider provider(fixturesDir() + QStringLiteral("/provider"));
    provider.setMedia(_media);
    QVERIFY(provider.listen());
    const QString url = provider.liveUrl(101);
    QString askedFor;
    // Set before the slot is created, so it is in place whenever the slot asks for its headers.
    // The address it is asked about is kept and compared with the stream's own below.
    PlayerSlot::headersFor = [&askedFor](const QString &asked) -> std::optional<PlayerSlot::Headers> {
        askedFor = asked;
        return PlayerSlot::Headers{
            {QStringLiteral("User-Agent"), QStringLiteral("Acme Box, v2 (Linux; like X)")},
            {QStringLiteral("X-Token"), QStringLiteral("abc\r\nX-Injected: 1")},
        };
    };
    _slot = createSlot(url, true);
    QVERIFY(_slot);
    auto opened = start(_slot->open(PlayerSlot::media(url)));
    QTRY_VERIFY_WITH_TIMEOUT(opened->done, 5000);
    QCOMPARE(opened->error, QString());
    QCOMPARE(askedFor, url);
    // That open() has finished does not yet mean that the server has seen the request, so the
    // request is awaited separately.
    QTRY_VERIFY_WITH_TIMEOUT(!provider.requests().isEmpty(), 10000);
    const HttpRequest request = provider.requests().constFirst();
    QCOMPARE(request.path, QStringLiteral("/live/demo/demo-pass/101.ts"));
    // One header each, the comma inside the user agent kept.
    QCOMPARE(request.headerValues("user-agent"), QList<QByteArray>{"Acme Box, v2 (Linux; like X)"});
    // The line break in the value is taken out and the rest is kept, giving one header
    // "abcX-Injected: 1". With the break left in, the second half would go out as a header of its
    // own.
    QCOMPARE(request.header("x-token"), QByteArray("abcX-Injected: 1"));
    QVERIFY(!request.hasHeader("x-injected"));
}

// What a decoder thread frees is given back once a process plays video:
// by default the allocator lets each thread's arena keep up to twice the
// largest block ever freed, where not even malloc_trim reaches, and every
// zap left a few more megabytes behind.
void PlayerSlotTest::memoryFreedOnAnotherThreadGoesBack()
{
#ifndef __GLIBC__
    QSKIP("the allocator's arenas are glibc's");
#else
    // Comes before any measuring, since the memory is expected back only in a process that has a
    // player. It plays nothing here.
    MpvPlayer player(MpvPlayer::Config{});
    {
        // A large block freed (a decoded picture, a demuxer buffer).
        auto large = std::make_unique<char[]>(16 << 20);
        // Writing makes the 16 MiB resident. Under glibc's defaults, freeing so large a mapped
        // block raises the size from which blocks are mapped on their own, so the 1 MiB blocks
        // below would then come out of an arena.
        std::memset(large.get(), 1, 16 << 20);
    }
    // Empties the main arena before the first reading. Otherwise the later trim could give back
    // memory of this thread and hide what the other thread left.
    malloc_trim(0);
    const qint64 before = residentKb();
    QVERIFY(before > 0);
    // A new thread normally allocates from an arena other than the main one. It is joined before
    // the second reading, so all its blocks are freed by then.
    std::thread([] {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int i = 0; i < 12; ++i) {
            blocks.push_back(std::make_unique<char[]>(1 << 20));
            // Untouched pages would not count as resident; writing them makes the full 12 MiB show
            // up in the process size.
            std::memset(blocks.back().get(), 1, 1 << 20);
        }
        // Newest first, so that the blocks merge into the arena's free top.
        while (!blocks.empty())
            blocks.pop_back();
    }).join();
    malloc_trim(0);
    const qint64 kept = residentKb() - before;
    // The readings are in kB, so the limit is 4 MiB out of the 12 freed. That leaves room for
    // small changes elsewhere in the process, but not for an arena that keeps its blocks.
    QVERIFY2(kept < 4 * 1024, qPrintable(QStringLiteral("%1 kB of 12 MB freed stay resident").arg(kept)));
#endif
}

ZELVO_PLAYER_TEST_MAIN(PlayerSlotTest)

#include "tst_playerslot.moc"
} // namespace tst_playerslot
