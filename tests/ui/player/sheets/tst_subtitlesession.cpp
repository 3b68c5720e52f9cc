// The subtitle session and the audio delay on real libmpv: files checked,
// decoded through the chosen encoding and shown as the player's own track
// (libmpv's "sub-text" tells what it reads), delays clamped to one decimal
// and carried to a new player object.
#include "data/settings/settingsstore.h"
#include "player/playertestkit.h"
#include "player/subtitlemedia.h"
#include "state/appstate.h"
#include "support/stallprobe.h"
#include "support/testenv.h"
#include "ui/kit/settingssource.h"
#include "ui/player/sheets/audiodelay.h"
#include "ui/player/sheets/subtitlesession.h"
#include "ui/player/sheets/subtitlesheetmodel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Its own namespace: the files of a test folder compile together.
namespace tst_subtitlesession {

using namespace zelvo;
using namespace zelvo::test;

namespace {

// "ş ğ ı" in a cue from 0 to 7.5 s.
QString cueText() { return QStringLiteral("ş ğ ı"); }

// One cue, numbered 1; the other builders start from these UTF-8 bytes.
QByteArray srtOf(const QString &text) { return QStringLiteral("1\n00:00:00,000 --> 00:00:07,500\n%1\n").arg(text).toUtf8(); }

// Swaps the two UTF-8 bytes of each Turkish letter for its single Windows-1254 byte. The rest is
// ASCII and the same in both. In Windows-1252 the same three bytes read "þ ð ý", which
// encodingsOnRealPlayer uses.
QByteArray cp1254Bytes()
{
    QByteArray bytes = srtOf(cueText());
    return bytes.replace("ş", "\xFE").replace("ğ", "\xF0").replace("ı", "\xFD");
}

QByteArray utf16Bytes()
{
    const QString text = QString::fromUtf8(srtOf(cueText()));
    // The little-endian byte-order mark. utf16() gives units in the machine's own byte order, so
    // mark and text agree on a little-endian machine.
    QByteArray bytes("\xFF\xFE", 2);
    // size() counts 16-bit units, hence the doubling. The length has to be passed, because ASCII
    // letters carry a zero byte that would end a C string.
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

// Returns an empty path on failure, a short write included. The file is closed on return, so its
// bytes are written out before a caller reads it.
QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// Runs the event loop until the task is done, for at most 10 s. False means a timeout or a task
// that ended with an error.
template<typename T>
bool finish(QCoro::Task<T> task)
{
    auto outcome = start(std::move(task));
    return QTest::qWaitFor([&] { return outcome->done; }, 10000) && outcome->error.isEmpty();
}

// Exactly 8 MiB that take every step of the decoding: later cues in UTF-8
// first, so that only the last cue, in Windows-1254, shows it is no UTF-8.
QByteArray largeCp1254()
{
    const QByteArray cue = cp1254Bytes();
    // The filler cues run from 10 to 11 s, outside the first seconds where playing() pauses, so
    // the text on screen can only come from the last cue.
    const QByteArray filler = QStringLiteral("2\n00:00:10,000 --> 00:00:11,000\nşğı ŞĞİ çöü dolgu\n\n").toUtf8();
    QByteArray bytes;
    // Stops while the cue still fits, so the padding length below can't become negative. The
    // newlines then fill the gap to the exact limit.
    while (bytes.size() + filler.size() + cue.size() <= SubtitleSession::kMaxFileBytes)
        bytes += filler;
    bytes += QByteArray(SubtitleSession::kMaxFileBytes - bytes.size() - cue.size(), '\n');
    return bytes + cue;
}

// Opens a FIFO's other end after a while, so that a reader stuck on it
// comes free and the case fails instead of hanging; stops early when told.
class FifoRescue {
public:
    // The thread starts with the object and sleeps until it is told to stop or 4 s have passed.
    explicit FifoRescue(QString path)
        : _thread([this, path = QFile::encodeName(path)] {
              std::unique_lock lock(_mutex);
              // The predicate also catches a stop set before the wait began. False means the time
              // ran out and the reader may be stuck.
              if (_wake.wait_for(lock, std::chrono::seconds(4), [this] { return _stop; }))
                  return;
              // With O_NONBLOCK this open fails at once if nobody reads the FIFO, so the rescue
              // thread can't get stuck itself. Opening and closing gives a blocked reader its end
              // of file.
              const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0)
                  ::close(fd);
          })
    {
    }
    // The flag is set under the lock so that the wake-up can't fall between the thread's check and
    // its sleep. The lock must be released before join(), since the waking thread needs it to
    // leave the wait.
    ~FifoRescue()
    {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
        _thread.join();
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stop = false;
    // Declared last: members are built in this order, and the thread uses the mutex, the condition
    // and the flag as soon as it starts.
    std::thread _thread;
};

// The subtitle tracks with data set, which the tests count to see that a new file or encoding
// replaces the session's track and does not add another.
QList<SheetTrack> externalTracks(const MpvPlayer *player)
{
    QList<SheetTrack> found;
    for (const SheetTrack &track : tracksOf(player->trackList(), QStringLiteral("sub"))) {
        if (track.data)
            found.append(track);
    }
    return found;
}

} // namespace

class SubtitleSessionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SupportDir> _dir;

    // Gives a paused player with a known position, or null if the load fails or no position comes;
    // callers check for null before use.
    std::unique_ptr<MpvPlayer> playing(const QString &file)
    {
        MpvPlayer::Config config;
        config.cacheBytes = 16 * 1024 * 1024;
        config.localFile = true;
        auto player = std::make_unique<MpvPlayer>(config);
        if (!finish(player->load(file, std::nullopt, std::nullopt)))
            return nullptr;
        // A finished load alone is not enough: the pause is sent only once playback reports a
        // position.
        if (!QTest::qWaitFor([&] { return player->position().has_value(); }, 20000))
            return nullptr;
        // The cue stays on screen while the picture stands at 1 s.
        player->setProperty(QStringLiteral("pause"), true);
        return player;
    }

private Q_SLOTS:
    void init()
    {
        // The directory comes before the state and goes after it in cleanup().
        _dir = std::make_unique<SupportDir>();
        auto state = std::make_unique<AppState>();
        QCoro::waitFor(state->init());
        AppState::setInstanceForTest(std::move(state));
        // encodingsOnRealPlayer dereferences the settings store without a check of its own.
        QVERIFY(appSettingsStore());
    }
    void cleanup()
    {
        AppState::setInstanceForTest(nullptr);
        // Players may end later than their owners let go of them. Waiting here keeps them out of
        // the next test and away from the directory removed below.
        QTRY_COMPARE_WITH_TIMEOUT(MpvPlayer::liveCount(), 0, 15000);
        _dir.reset();
    }

    void deviceFileChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("error");
        const QString unreadable = QStringLiteral("This subtitle file couldn't be read.");
        QTest::newRow("upper-case extension") << "movie.SRT" << qint64(40) << "";
        QTest::newRow("every listed extension") << "a.b.SmI" << qint64(40) << "";
        QTest::newRow("other extension") << "movie.doc" << qint64(40) << unreadable;
        QTest::newRow("no dot") << "movie" << qint64(40) << unreadable;
        // 8 × 1024 × 1024 is 8388608: the limit itself is still allowed, and the next row is the
        // first size refused.
        QTest::newRow("exactly 8 MiB") << "big.srt" << qint64(8388608) << "";
        QTest::newRow("one byte more") << "big.srt" << qint64(8388609) << "This file is too big for a subtitle.";
    }
    void deviceFileChecks()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, error);
        // The content is no real subtitle, so these checks rest on the name and the size alone.
        const QString path = writeFile(_dir->path(), name, QByteArray(size, 'a'));
        QVERIFY(!path.isEmpty());
        const auto [subtitle, sentence] = SubtitleSession::readDeviceFile(path);
        QCOMPARE(sentence.value_or(QString()), error);
        // A subtitle comes exactly when there is no error sentence.
        QCOMPARE(subtitle.has_value(), error.isEmpty());
        if (subtitle) {
            QCOMPARE(subtitle->name, name);
            QCOMPARE(subtitle->bytes.size(), size);
            // Plain ASCII is valid UTF-8, so no legacy code page is guessed.
            QCOMPARE(subtitle->encoding, QStringLiteral("utf-8"));
        }
        // The language is the part between the last two dots; "film.srt" has no such part.
        QCOMPARE(SubtitleSession::guessLanguage(QStringLiteral("Film.tr.srt")), std::optional<QString>("tr"));
        QCOMPARE(SubtitleSession::guessLanguage(QStringLiteral("film.srt")), std::nullopt);
    }

    // What the view's file dialog hands over: the outcome comes as a signal.
    void pickedFileReportsItsError()
    {
        SubtitleSession session;
        QSignalSpy loaded(&session, &SubtitleSession::fileLoaded);
        // No player is needed to refuse a file: the size error is reported although the player is
        // null.
        session.loadPickedFile(nullptr, QUrl::fromLocalFile(writeFile(_dir->path(), QStringLiteral("big.ass"),
                                                                      QByteArray(8388609, 'a'))));
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(loaded.at(0).at(0).toString(), QStringLiteral("This file is too big for a subtitle."));
        QVERIFY(!session.hasExternal());
        // A file that passes the checks but reaches no player is kept and reported unreadable.
        session.loadPickedFile(nullptr, QUrl::fromLocalFile(writeFile(_dir->path(), QStringLiteral("a.srt"), srtOf("x"))));
        QTRY_COMPARE(loaded.size(), 2);
        QCOMPARE(loaded.at(1).at(0).toString(), QStringLiteral("This subtitle file couldn't be read."));
        QCOMPARE(session.externalName(), QStringLiteral("a.srt"));
    }

    // Something named like a subtitle that is no regular file is refused
    // at once: a FIFO would block its reader until a writer came.
    void fifoIsRefusedAtOnce()
    {
        const QString fifo = _dir->path() + QStringLiteral("/x.srt");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        FifoRescue rescue(fifo);
        SubtitleSession session;
        QSignalSpy loaded(&session, &SubtitleSession::fileLoaded);
        QElapsedTimer clock;
        clock.start();
        session.loadPickedFile(nullptr, QUrl::fromLocalFile(fifo));
        // A reader blocked on the FIFO would be freed by the rescue after 4 s. That is inside this
        // 10 s wait but over the 2 s checked next, so the case fails clearly and does not hang.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 10000);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
        QCOMPARE(loaded.at(0).at(0).toString(), QStringLiteral("This subtitle file couldn't be read."));
        QVERIFY(!session.hasExternal());
        // The direct call runs on the test's own thread. The check above shows that less than 2 s
        // have passed, so the rescue still stands by.
        QCOMPARE(SubtitleSession::readDeviceFile(fifo).second.value_or(QString()), SubtitleSession::unreadableText());
    }

    // A file at the size limit is read, decoded and handed over while the
    // interface thread goes on turning.
    void largeFileLeavesTheInterfaceFree()
    {
        QString error;
        const QString video = seekVideo(8, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QByteArray bytes = largeCp1254();
        // Checks the test data: one byte more would be refused for its size and never reach the
        // decoding.
        QCOMPARE(bytes.size(), SubtitleSession::kMaxFileBytes);
        const QString large = writeFile(_dir->path(), QStringLiteral("large.srt"), bytes);
        auto player = playing(video);
        QVERIFY(player);
        SubtitleSession session;
        session.setLanguageCode(QStringLiteral("tr"));

        // Measures only the load. The player is started before it, and stop() comes before the
        // wait for the text.
        StallProbe probe;
        auto loaded = start(session.loadFile(player.get(), large));
        QTRY_VERIFY_WITH_TIMEOUT(loaded->done, 20000);
        probe.stop();
        // loadFile() gives an error sentence or nothing; value_or() turns nothing into the empty
        // string compared here.
        QCOMPARE(loaded->value->value_or(QString()), QString());
        QVERIFY2(probe.worstMs() < 75,
                 qPrintable(QStringLiteral("the interface thread stood still for %1 ms").arg(probe.worstMs())));
        QCOMPARE(session.external()->encoding, QStringLiteral("cp1254"));
        // This text stands only in the file's last cue, so the whole file was decoded with the
        // right code page.
        QTRY_COMPARE_WITH_TIMEOUT(player->subtitleText(), cueText(), 20000);
    }

    // The letters libmpv shows follow the encoding; a second file replaces
    // the first track; the sheet names the guessed code page.
    void encodingsOnRealPlayer()
    {
        QString error;
        const QString video = seekVideo(8, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The ".tr" in the name becomes the language of the track, checked below.
        const QString legacy = writeFile(_dir->path(), QStringLiteral("Film.tr.srt"), cp1254Bytes());
        const QString wide = writeFile(_dir->path(), QStringLiteral("wide.srt"), utf16Bytes());
        auto player = playing(video);
        QVERIFY(player);
        SettingsStore &settings = *appSettingsStore();
        SubtitleSession session;
        session.setLanguageCode(QStringLiteral("tr"));
        SubtitleSheetModel sheet;
        sheet.setPlayerObject(player.get());
        sheet.setSession(&session);

        auto loaded = start(session.loadFile(player.get(), legacy));
        QTRY_VERIFY_WITH_TIMEOUT(loaded->done, 10000);
        QCOMPARE(loaded->value->value_or(QString()), QString());
        QTRY_COMPARE_WITH_TIMEOUT(player->subtitleText(), cueText(), 10000);
        QTRY_COMPARE(externalTracks(player.get()).size(), 1);
        const SheetTrack track = externalTracks(player.get()).constFirst();
        QCOMPARE(track.title, QStringLiteral("Film.tr.srt"));
        QCOMPARE(track.language, std::optional<QString>("tr"));
        QVERIFY(session.extSelected(player.get()));
        QCOMPARE(sheet.encodingLine(), QStringLiteral("Automatic (Windows-1254)"));
        QCOMPARE(sheet.title(), QStringLiteral("Subtitles (1)"));
        QCOMPARE(sheet.externalRow(), QStringLiteral("Film.tr.srt (file)"));
        QVERIFY(sheet.externalMarked());

        sheet.chooseEncoding(QStringLiteral("cp1252"));
        // The bytes FE F0 FD are "þ ð ý" in Windows-1252, which shows that the file was decoded
        // again from its original bytes.
        QTRY_COMPARE_WITH_TIMEOUT(player->subtitleText(), QStringLiteral("þ ð ý"), 10000);
        QCOMPARE(settings.subtitleEncoding(), QStringLiteral("cp1252"));
        sheet.chooseEncoding(QStringLiteral("iso-8859-9"));
        // ISO-8859-9 has the same three letters at these bytes as Windows-1254, so the first text
        // comes back.
        QTRY_COMPARE_WITH_TIMEOUT(player->subtitleText(), cueText(), 10000);
        QTRY_COMPARE(externalTracks(player.get()).size(), 1);

        // A byte-order mark wins over the chosen code page.
        auto second = start(session.loadFile(player.get(), wide));
        QTRY_VERIFY_WITH_TIMEOUT(second->done, 10000);
        // The title is awaited before the count, because the old track also makes a count of one.
        QTRY_COMPARE_WITH_TIMEOUT(externalTracks(player.get()).constFirst().title, QStringLiteral("wide.srt"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(externalTracks(player.get()).size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(player->subtitleText(), cueText(), 10000);
        QCOMPARE(session.external()->encoding, QStringLiteral("utf-16"));
        // "wide.srt" names no language, and the session's own "tr" is not put in its place.
        QCOMPARE(externalTracks(player.get()).constFirst().language, std::nullopt);
    }

    // An encoding change decodes the file again but leaves a stream track
    // that was shown selected.
    void encodingChangeKeepsStreamTrack()
    {
        QString error;
        const QString video = subtitleTracksVideo(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString legacy = writeFile(_dir->path(), QStringLiteral("extra.srt"), cp1254Bytes());
        auto player = playing(video);
        QVERIFY(player);
        SubtitleSession session;
        session.setLanguageCode(QStringLiteral("tr"));
        SubtitleSheetModel sheet;
        sheet.setPlayerObject(player.get());
        sheet.setSession(&session);
        auto loaded = start(session.loadFile(player.get(), legacy));
        QTRY_VERIFY_WITH_TIMEOUT(loaded->done, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(session.extSelected(player.get()), 10000);
        // Two tracks of the stream and the one from the file.
        QCOMPARE(sheet.title(), QStringLiteral("Subtitles (3)"));

        // Loading the file selected its track, so this is a real change away from it.
        sheet.select(QStringLiteral("2"));
        QTRY_COMPARE_WITH_TIMEOUT(selectedTrackId(tracksOf(player->trackList(), QStringLiteral("sub"))),
                                  QStringLiteral("2"), 10000);
        QVERIFY(!sheet.externalMarked());
        const QVariantMap row = sheet.rows().at(2).toMap();
        QCOMPARE(row.value("id").toString(), QStringLiteral("2"));
        QVERIFY(row.value("marked").toBool());

        QCOMPARE(session.external()->encoding, QStringLiteral("cp1254"));
        sheet.chooseEncoding(QStringLiteral("cp1252"));
        // The new encoding shows that the file was decoded again. Its track is then replaced, and
        // stream track 2 must still be the selected one.
        QTRY_COMPARE_WITH_TIMEOUT(session.external()->encoding, QStringLiteral("cp1252"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(externalTracks(player.get()).size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(selectedTrackId(tracksOf(player->trackList(), QStringLiteral("sub"))),
                                  QStringLiteral("2"), 10000);
        QCOMPARE(sheet.encodingLine(), QStringLiteral("Windows-1252 (Western European)"));
    }

    // Steps stop at the limits with one decimal, reach libmpv, and follow
    // a new player object; a zero delay is not sent to it.
    void delaysClampAndFollow()
    {
        QString error;
        const QString video = seekVideo(8, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto first = playing(video);
        QVERIFY(first);
        SubtitleSession session;
        SubtitleSheetModel sheet;
        sheet.setPlayerObject(first.get());
        sheet.setSession(&session);
        QCOMPARE(sheet.delayText(), QStringLiteral("0.0 s"));
        // The 61st step would give 61 and is held at 60.
        for (int i = 0; i < 61; ++i)
            sheet.stepDelay(1.0);
        QCOMPARE(session.delay(), 60.0);
        QCOMPARE(sheet.delayText(), QStringLiteral("60.0 s"));
        QTRY_COMPARE(readProperty(first.get(), QStringLiteral("sub-delay")).value.toDouble(), 60.0);
        // 60.0 less three steps of 0.1 is 59.7; rounding at each step keeps binary fractions from
        // adding up.
        for (int i = 0; i < 3; ++i)
            sheet.stepDelay(-0.1);
        QCOMPARE(sheet.delayText(), QStringLiteral("59.7 s"));

        AudioDelay audio;
        audio.set(first.get(), 0.3);
        // In plain doubles 0.3 less three times 0.1 ends slightly below zero. The comparison with
        // 0.0 passes only if the value was rounded to exactly zero.
        for (int i = 0; i < 3; ++i)
            audio.set(first.get(), audio.seconds() - 0.1);
        QCOMPARE(audio.seconds(), 0.0);
        // Eleven steps of one second from 0 stop at 10, a lower limit than the 60 s of subtitles.
        for (int i = 0; i < 11; ++i)
            audio.set(first.get(), audio.seconds() + 1);
        QCOMPARE(audio.seconds(), 10.0);
        QTRY_COMPARE(readProperty(first.get(), QStringLiteral("audio-delay")).value.toDouble(), 10.0);

        // A zap or a Try again: a new player object.
        auto second = playing(video);
        QVERIFY(second);
        session.follow(second.get());
        audio.follow(second.get());
        // libmpv keeps the delay as a float.
        QTRY_VERIFY(qAbs(readProperty(second.get(), QStringLiteral("sub-delay")).value.toDouble() - 59.7) < 1e-4);
        // 10.0 is exact as a float, so unlike 59.7 it needs no tolerance.
        QTRY_COMPARE(readProperty(second.get(), QStringLiteral("audio-delay")).value.toDouble(), 10.0);

        SubtitleSession fresh;
        fresh.follow(first.get());
        fresh.setDelay(first.get(), -200);
        QCOMPARE(fresh.delay(), -60.0);
        // A zero set by hand is sent, since it has to undo the -60 the player holds. Only follow()
        // leaves a zero out.
        fresh.setDelay(first.get(), 0);
        QTRY_COMPARE(readProperty(first.get(), QStringLiteral("sub-delay")).value.toDouble(), 0.0);
        // Set on the player directly, past any session: if follow() sent the zero of fresh, it
        // would overwrite this 1.5.
        second->setProperty(QStringLiteral("sub-delay"), 1.5);
        QTRY_COMPARE(readProperty(second.get(), QStringLiteral("sub-delay")).value.toDouble(), 1.5);
        fresh.follow(second.get());
        // Gives a zero sent by mistake time to arrive before the value is read again.
        QTest::qWait(200);
        QCOMPARE(readProperty(second.get(), QStringLiteral("sub-delay")).value.toDouble(), 1.5);
    }
};

ZELVO_PLAYER_TEST_MAIN(SubtitleSessionTest)

#include "tst_subtitlesession.moc"
} // namespace tst_subtitlesession
