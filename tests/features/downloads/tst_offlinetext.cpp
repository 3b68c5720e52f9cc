// The download views' texts in both languages: the keep time left, the
// day counts of the toast and the terms, the terms' bullets, the queued
// toast with and without the one-connection sentence, the episode line,
// the status line of a page row and the download button's label.
#include "support/testmain.h"

#include "features/downloads/downloadservice.h"
#include "features/downloads/offlinetext.h"

#include <QTest>

namespace tst_offlinetext {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// Picks the language explicitly, so the expected texts do not depend on the locale of the machine
// running the test. Callers dereference the returned temporary inside a single call, which keeps
// it alive until that call ends.
L10nPtr lang(bool turkish)
{
    return lookupAppLocalizations(QLocale(turkish ? QLocale::Turkish : QLocale::English));
}

// A fixed instant in milliseconds, passed wherever a formatter takes the current time. The results
// therefore never depend on the real clock, and the expected minutes can be exact.
constexpr qint64 kNow = 1'800'000'000'000;
constexpr qint64 kMinute = 60'000;

// A finished copy that expires `minutes` from now under a retention of
// `days` (the one set in the manager).
OfflineItem finishedIn(qint64 minutes, qint64 days = 7)
{
    OfflineItem item;
    item.st = OfflineStatus::done;
    // Works backwards from the wanted expiry: finish time plus retention must equal kNow plus
    // `minutes`. With 150 minutes and 7 days (10,080 minutes), the copy finished 9,930 minutes
    // before kNow. If `days` differs from the retention in force, the time left is off by the
    // difference.
    item.done = kNow + minutes * kMinute - days * 1440 * kMinute;
    return item;
}

} // namespace

// Each test function with a matching `_data` function runs once per row, and most rows carry the
// English and Turkish text side by side so that both are checked against the same item.
class OfflineTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The retention is static state shared by all tests. Qt Test calls init() and cleanup() around
    // each data row, also after a failed one, so a value set by remaining() or dayCounts() cannot
    // leak into tests that rely on the 7-day default of finishedIn().
    void init() { DownloadService::setTtl(std::chrono::days(7)); }
    void cleanup() { DownloadService::setTtl(std::chrono::days(7)); }

    void remaining_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        QTest::newRow("150 min") << qint64(150) << u"2 h 30 min"_s << u"2 sa 30 dk"_s;
        QTest::newRow("90 min") << qint64(90) << u"1 h 30 min"_s << u"1 sa 30 dk"_s;
        // One minute short of 7 days: 6 × 1440 leaves 1,439 minutes, which is 23 h 59 min. From
        // one day up the minutes are dropped, not rounded, so the text must not read 7 days.
        QTest::newRow("10,079 min") << qint64(10'079) << u"6 d 23 h"_s << u"6 gün 23 sa"_s;
        QTest::newRow("8 days 5 hours") << qint64(8 * 1440 + 300) << u"8 d 5 h"_s << u"8 gün 5 sa"_s;
        // A zero second unit is still written out.
        QTest::newRow("31 days") << qint64(31 * 1440) << u"31 d 0 h"_s << u"31 gün 0 sa"_s;
        // A copy 30 minutes past its expiry reads as zero, not as a negative time.
        QTest::newRow("expired") << qint64(-30) << u"0 h 0 min"_s << u"0 sa 0 dk"_s;
        // 6,000,000 minutes are about 4,166 days, more than the retention of 3,650 set in
        // remaining(). This puts the finish time after kNow, and the text stays at the full 3,650
        // days.
        QTest::newRow("beyond ten years") << qint64(6'000'000) << u"3650 d 0 h"_s << u"3650 gün 0 sa"_s;
    }
    void remaining()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        // Longer than a week needs a longer retention.
        DownloadService::setTtl(std::chrono::days(3650));
        // The second argument has to repeat the retention just set, otherwise the rows' minutes
        // would not be the time left.
        const OfflineItem item = finishedIn(minutes, 3650);
        QCOMPARE(formatRemaining(*lang(false), item, kNow), english);
        QCOMPARE(formatRemaining(*lang(true), item, kNow), turkish);
    }

    void noExpiryReadsZero()
    {
        OfflineItem uploaded = finishedIn(100);
        // By its finish time this item still has 100 minutes. Setting `dst` is the only change, so
        // the zero must come from there: a copy sent to a server has no local expiry to count
        // down.
        uploaded.dst = u"s1"_s;
        QCOMPARE(formatRemaining(*lang(false), uploaded, kNow), u"0 h 0 min"_s);
    }

    // English changes between "day" and "days", so both 1 and 7 are needed; the Turkish noun stays
    // the same after a number.
    void dayCounts_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("termsLine");
        QTest::newRow("1 day") << 1 << false
                               << u"Added to the download queue. It is deleted automatically 1 day after it finishes."_s
                               << u"deleted automatically 1 day after it finishes."_s;
        QTest::newRow("7 days") << 7 << false
                                << u"Added to the download queue. It is deleted automatically 7 days after it finishes."_s
                                << u"deleted automatically 7 days after it finishes."_s;
        QTest::newRow("1 gün") << 1 << true << u"İndirme kuyruğuna eklendi. Bittikten 1 gün sonra otomatik silinir."_s
                               << u"indirme bittikten 1 gün sonra otomatik silinir."_s;
    }
    void dayCounts()
    {
        QFETCH(int, days);
        QFETCH(bool, turkish);
        QFETCH(QString, toast);
        QFETCH(QString, termsLine);
        // The row's number reaches the texts through the manager and offlineRetentionDays()
        // instead of being passed directly, so this also checks that the two agree on whole days.
        DownloadService::setTtl(std::chrono::days(days));
        QCOMPARE(offlineQueuedToast(*lang(turkish), true, std::nullopt, offlineRetentionDays(), std::nullopt), toast);
        // The bullets arrive as one string with a newline between them. The size check comes first
        // because it guards the at(1) below; that second bullet is the one stating the retention.
        const QStringList bullets = offlineTermsBullets(*lang(turkish), offlineRetentionDays()).split(u'\n');
        QCOMPARE(bullets.size(), 4);
        QVERIFY2(bullets.at(1).endsWith(termsLine), qPrintable(bullets.at(1)));
    }

    // The four lines, the third naming the player and ending with the
    // maker's disclaimer.
    void termsBullets_data()
    {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QString>("liability");
        QTest::newRow("English") << false << u"terms. The app's maker accepts no liability for how you use this feature."_s;
        QTest::newRow("Turkish") << true
                                 << u"sorumlusunuz. Uygulamanın yapımcısı bu özelliğin kullanımından doğan hiçbir "
                                    u"sorumluluğu kabul etmez."_s;
    }
    void termsBullets()
    {
        QFETCH(bool, turkish);
        QFETCH(QString, liability);
        const QStringList bullets = offlineTermsBullets(*lang(turkish), 7).split(u'\n');
        QCOMPARE(bullets.size(), 4);
        for (const QString &line : bullets)
            QVERIFY(line.startsWith(u"• "_s));
        // Only the beginning and the end of the third bullet are pinned, so the wording between
        // them can change without touching this test.
        QVERIFY(bullets.at(2).startsWith(u"• Zelvo Player "_s));
        QVERIFY2(bullets.at(2).endsWith(liability), qPrintable(bullets.at(2)));
    }

    void queuedToast_data()
    {
        // A QVariant column lets a row say "unknown": an invalid variant becomes nullopt below,
        // whereas converting it straight to a number would give 0.
        QTest::addColumn<QVariant>("maxConnections");
        QTest::addColumn<bool>("sentence");
        QTest::newRow("one connection") << QVariant(qint64(1)) << true;
        QTest::newRow("two connections") << QVariant(qint64(2)) << false;
        QTest::newRow("no account information") << QVariant() << false;
    }
    void queuedToast()
    {
        QFETCH(QVariant, maxConnections);
        QFETCH(bool, sentence);
        const std::optional<qint64> max = maxConnections.isValid() ? std::optional(maxConnections.toLongLong())
                                                                   : std::nullopt;
        const QString text = offlineQueuedToast(*lang(false), true, std::nullopt, 7, max);
        const QString tail = u" Your account allows 1 connection, so the download pauses while you watch something."_s;
        // One comparison covers both outcomes, since the sentence must be missing when `sentence`
        // is false. The tail begins with a space because it follows the retention sentence.
        QCOMPARE(text.endsWith(tail), sentence);
        // A chosen server names it instead, and a refusal is the error.
        QCOMPARE(offlineQueuedToast(*lang(false), true, u"NAS"_s, 7, max),
                 u"Added to the queue. It uploads to NAS once the download finishes."_s);
        // This text and the server one are expected in every row, so a limit of one connection
        // must not add its sentence to either of them.
        QCOMPARE(offlineQueuedToast(*lang(true), false, std::nullopt, 7, max), u"İndirme başarısız."_s);
    }

    void episodeLine()
    {
        QCOMPARE(offlineEpisodeLine(*lang(true), 2, 5, u"Pilot"_s), u"S2 B5 · Pilot"_s);
        QCOMPARE(offlineEpisodeLine(*lang(false), 2, 5, u"Pilot"_s), u"S2 E5 · Pilot"_s);
    }

    void statusLine_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("orphan");
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("named");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        // 1.5 × 1024³ bytes. It is expected to read "1.5 GB", so sizes are counted in binary
        // units.
        const qint64 gib15 = 1'610'612'736;
        // Being an orphan outranks the queued and paused states: the queue position and "Paused"
        // give way to the reason the download cannot go on.
        QTest::newRow("orphan queued") << "queued" << true << false << false << qint64(0)
                                       << u"Can't continue: its IPTV account was removed"_s
                                       << u"Devam edemez: IPTV hesabı silindi"_s;
        QTest::newRow("orphan paused") << "paused" << true << false << false << qint64(0)
                                       << u"Can't continue: its IPTV account was removed"_s
                                       << u"Devam edemez: IPTV hesabı silindi"_s;
        QTest::newRow("queued") << "queued" << false << false << false << qint64(0) << u"In queue · #3"_s
                                << u"Sırada · 3."_s;
        QTest::newRow("running") << "running" << false << false << false << qint64(0) << u"Downloading 43%"_s
                                 << u"İndiriliyor %43"_s;
        // Without a stored name the text falls back to a general "server".
        QTest::newRow("uploading, no name") << "uploading" << false << true << false << qint64(0)
                                            << u"Uploading to server · 13%"_s << u"Sunucuya yükleniyor · %13"_s;
        QTest::newRow("uploading, named") << "uploading" << false << true << true << qint64(0)
                                          << u"Uploading to NAS · 13%"_s << u"NAS sunucusuna yükleniyor · %13"_s;
        QTest::newRow("paused") << "paused" << false << false << false << qint64(0) << u"Paused"_s
                                << u"Duraklatıldı"_s;
        QTest::newRow("failed download") << "failed" << false << false << false << qint64(0)
                                         << u"Download failed."_s << u"İndirme başarısız."_s;
        // `orphan` is true here as well, yet the upload failure is what shows. Uploading a
        // finished copy does not need the IPTV account.
        QTest::newRow("failed upload") << "failed" << true << true << true << qint64(0)
                                       << u"Server upload failed · retry"_s
                                       << u"Sunucuya yükleme başarısız · tekrar dene"_s;
        // Zero bytes means the size is unknown, so the size and its separator are left out.
        QTest::newRow("done, size unknown") << "done" << false << false << false << qint64(0)
                                            << u"Deleted in 2 h 5 min"_s << u"2 sa 5 dk sonra silinecek"_s;
        QTest::newRow("done, 1.5 GB") << "done" << false << false << false << gib15
                                      << u"1.5 GB · Deleted in 2 h 5 min"_s << u"1.5 GB · 2 sa 5 dk sonra silinecek"_s;
        // The item has a size and 125 minutes left by its finish time, but a copy on a server
        // shows neither.
        QTest::newRow("saved to a server") << "done" << false << true << true << gib15 << u"Saved to NAS"_s
                                           << u"NAS sunucusuna kaydedildi"_s;
    }
    void statusLine()
    {
        QFETCH(QString, status);
        QFETCH(bool, orphan);
        QFETCH(bool, server);
        QFETCH(bool, named);
        QFETCH(qint64, bytes);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        OfflineItem item = finishedIn(125);
        // The optional is dereferenced directly, so every status in the rows must be a name
        // offlineStatusFromName() knows.
        item.st = *offlineStatusFromName(status);
        // Both progress values are set in every row and differ on purpose, so the percentage shows
        // which one was used. Halves round up: 42.5 reads 43 for a download and 12.5 reads 13 for
        // an upload.
        item.p = 0.425;
        item.up = 0.125;
        item.b = bytes;
        if (server)
            item.dst = u"s1"_s;
        if (named)
            item.dstN = u"NAS"_s;
        // The 3 is the queue position, visible only in the plain queued row.
        QCOMPARE(offlineStatusLine(*lang(false), item, orphan, 3, kNow), english);
        QCOMPARE(offlineStatusLine(*lang(true), item, orphan, 3, kNow), turkish);
    }

    // A failed upload names its cause; "retry" only where trying again
    // may help.
    void uploadFailure_data()
    {
        QTest::addColumn<QString>("code"); // empty: none stored
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        QTest::newRow("read-only") << u"read-only"_s << u"This account may not write to the server"_s
                                   << u"Bu hesap sunucuya yazamaz"_s;
        QTest::newRow("sign-in") << u"auth"_s << u"The server didn't accept the user name or password · retry"_s
                                 << u"Sunucu kullanıcı adını ya da şifreyi kabul etmedi · tekrar dene"_s;
        QTest::newRow("unreachable") << u"unreachable"_s << u"Couldn't reach the server · retry"_s
                                     << u"Sunucuya ulaşılamadı · tekrar dene"_s;
        QTest::newRow("server gone") << u"no-server"_s << u"The server is no longer saved"_s
                                     << u"Sunucu artık kayıtlı değil"_s;
        // A code without a text of its own reads the same as no code at all.
        QTest::newRow("other") << u"http-507"_s << u"Server upload failed · retry"_s
                               << u"Sunucuya yükleme başarısız · tekrar dene"_s;
        QTest::newRow("none stored") << QString() << u"Server upload failed · retry"_s
                                     << u"Sunucuya yükleme başarısız · tekrar dene"_s;
    }
    void uploadFailure()
    {
        QFETCH(QString, code);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        OfflineItem item = finishedIn(125);
        item.st = OfflineStatus::failed;
        // With `dst` set, a failed item counts as a failed upload; without it the line would be
        // "Download failed."
        item.dst = u"s1"_s;
        // The field stays unset for the empty row instead of holding an empty string, so the JSON
        // round trip at the end covers a missing cause too.
        if (!code.isEmpty())
            item.upE = code;
        QCOMPARE(offlineStatusLine(*lang(false), item, false, 1, kNow), english);
        QCOMPARE(offlineStatusLine(*lang(true), item, false, 1, kNow), turkish);
        // Kept across a restart.
        QCOMPARE(OfflineItem::fromJson(item.toJson())->upE, item.upE);
    }

    void buttonLabel_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("turkish");
        QTest::newRow("none") << "" << u"Download for Flight Mode"_s << u"Uçak Modu için indir"_s;
        QTest::newRow("queued") << "queued" << u"In queue · #2"_s << u"Sırada · 2."_s;
        QTest::newRow("running") << "running" << u"Downloading 43%"_s << u"İndiriliyor %43"_s;
        QTest::newRow("uploading") << "uploading" << u"Uploading to server · 13%"_s
                                   << u"Sunucuya yükleniyor · %13"_s;
        QTest::newRow("paused") << "paused" << u"Paused"_s << u"Duraklatıldı"_s;
        QTest::newRow("done") << "done" << u"Ready offline · 6 d 23 h"_s << u"İnternetsiz hazır · 6 gün 23 sa"_s;
    }
    void buttonLabel()
    {
        QFETCH(QString, status);
        QFETCH(QString, english);
        QFETCH(QString, turkish);
        std::optional<OfflineItem> item;
        // An empty status leaves the optional empty, which stands for a title with no copy; the
        // button then offers the download.
        if (!status.isEmpty()) {
            item = finishedIn(10'079);
            item->st = *offlineStatusFromName(status);
            item->p = 0.425;
            item->up = 0.125;
            // The name is set but `dst` is not, and the uploading row still expects the general
            // "server" wording.
            item->dstN = u"NAS"_s;
        }
        QCOMPARE(offlineButtonLabel(*lang(false), item, 2, kNow), english);
        QCOMPARE(offlineButtonLabel(*lang(true), item, 2, kNow), turkish);
    }
};

ZELVO_TEST_GUILESS_MAIN(OfflineTextTest)

#include "tst_offlinetext.moc"
} // namespace tst_offlinetext
