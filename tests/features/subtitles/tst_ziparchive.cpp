#include "features/subtitles/ziparchive.h"
#include "features/subtitles/subtitlefixtures.h"
#include "support/stallprobe.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>

namespace tst_ziparchive {

using namespace zelvo;
using zelvo::test::StallProbe;

QStringList namesOf(const QList<ZipEntry> &entries)
{
    QStringList names;
    for (const ZipEntry &entry : entries)
        names.append(entry.name);
    return names;
}

class TestZipArchive : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(_zips.make(true), QString()); }

    // Stored and deflated entries byte for byte; names as flagged; no
    // "__MACOSX" and no files that are not subtitles.
    void readsSubtitleEntries()
    {
        const QList<ZipEntry> entries = unzipSubtitles(_zips.bytes(QStringLiteral("mixed.zip")));
        QCOMPARE(namesOf(entries), (QStringList{QStringLiteral("stored.srt"), QStringLiteral("folder/Movie.srt"),
                                                QStringLiteral("Çeviri.ass")}));
        QVERIFY(entries[0].bytes.startsWith("1\n00:00:00,000 --> 00:00:00,500\nstored 0"));
        QVERIFY(entries[1].bytes.endsWith("deflated 49\n\n"));
    }

    // A streamed entry (sizes zero, bit 3, signed descriptor) is found by
    // scanning and inflates byte-exact; the entry after it is read too.
    void streamedEntry()
    {
        const QList<ZipEntry> entries = unzipSubtitles(_zips.bytes(QStringLiteral("streamed.zip")));
        QCOMPARE(namesOf(entries), (QStringList{QStringLiteral("streamed.srt"), QStringLiteral("second.srt")}));
        QCOMPARE(entries[0].bytes, _zips.bytes(QStringLiteral("streamed.srt")));
    }

    void brokenArchives()
    {
        QVERIFY(unzipSubtitles(QByteArray("not a zip at all, just text")).isEmpty());
        QByteArray cut = _zips.bytes(QStringLiteral("mixed.zip")).left(40);
        // The first name claims more bytes than are left.
        cut[26] = char(0xff);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, unzipSubtitles(cut));
    }

    // The 1 GiB entry is left out at its cap, quickly and in bounded
    // memory; its neighbours stay.
    void bombIsLeftOut()
    {
        const QByteArray bomb = _zips.bytes(QStringLiteral("bomb.zip"));
        QVERIFY(bomb.size() < 2 * 1024 * 1024);
        QElapsedTimer clock;
        clock.start();
        const QList<ZipEntry> entries = unzipSubtitles(bomb);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(namesOf(entries), (QStringList{QStringLiteral("before.srt"), QStringLiteral("after.srt")}));
        QVERIFY(entries[1].bytes.contains("after 0"));
    }

    // 20 MB of tiny entries, each declaring 4 GiB: the first few hundred
    // are taken, each holding what it inflated to, and reading them on a
    // worker leaves the event loop turning.
    void tinyEntriesDeclaringGigabytes()
    {
        const QByteArray tiny = _zips.bytes(QStringLiteral("tiny.zip"));
        QVERIFY(tiny.size() > 19 * 1000 * 1000);
        StallProbe probe;
        QElapsedTimer clock;
        clock.start();
        const QList<ZipEntry> entries = QCoro::waitFor(unzipSubtitlesAside(tiny));
        probe.stop();
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(probe.worstMs() < 50, qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(probe.worstMs())));
        QCOMPARE(entries.size(), kMaxZipEntries);
        QCOMPARE(entries.last().name, QStringLiteral("tiny%1.srt").arg(kMaxZipEntries - 1, 6, 10, QLatin1Char('0')));
        qsizetype held = 0;
        for (const ZipEntry &entry : entries) {
            QCOMPARE(entry.bytes, QByteArray("1\n00:00:00,000 --> 00:00:00,500\ntiny 0\n\n"));
            held += entry.bytes.capacity();
        }
        QVERIFY2(held < 1024 * 1024, qPrintable(QString::number(held)));
    }

    // The worker's answer is the same, and a broken archive still fails.
    void asideAsInPlace()
    {
        const QList<ZipEntry> entries = QCoro::waitFor(unzipSubtitlesAside(_zips.bytes(QStringLiteral("mixed.zip"))));
        QCOMPARE(namesOf(entries), namesOf(unzipSubtitles(_zips.bytes(QStringLiteral("mixed.zip")))));
        QByteArray cut = _zips.bytes(QStringLiteral("mixed.zip")).left(40);
        cut[26] = char(0xff);
        bool failed = false;
        QCoro::waitFor([](QByteArray bytes, bool &failed) -> QCoro::Task<void> {
            try {
                auto reading = unzipSubtitlesAside(std::move(bytes));
                co_await reading;
            } catch (const std::runtime_error &) {
                failed = true;
            }
        }(cut, failed));
        QVERIFY(failed);
    }

private:
    zelvo::test::SubtitleZips _zips;
};

ZELVO_TEST_GUILESS_MAIN(TestZipArchive)

#include "tst_ziparchive.moc"
} // namespace tst_ziparchive
