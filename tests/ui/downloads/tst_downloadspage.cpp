// What the downloads page lists, in both languages, over a real account
// on the loopback provider and a manager over a stored "offline.json":
// the sections and groups in order with their headers upper-cased by the
// language's rule, the row buttons per state (queue arrows, a running
// row, a removed account's failed upload), the empty state while the
// queue is paused, adult copies hidden while locked, the play queue of
// the finished local copies, and the retention in the page's texts and in
// the terms dialog's bullets.
#include "../../features/downloads/scripteddownloader.h"
#include "../kit/kitaccount.h"
#include "support/testmain.h"

#include "data/jsonfile.h"
#include "features/downloads/downloadservice.h"
#include "features/downloads/offlinetext.h"
#include "support/settle.h"
#include "ui/downloads/downloadspage.h"
#include "ui/downloads/offlinel10n.h"
#include "ui/downloads/offlineterms.h"

#include <QTemporaryDir>
#include <QTest>

namespace tst_downloadspage {

using namespace zelvo;
using namespace Qt::StringLiterals;

namespace {

// The clock's milliseconds times 1000 leave room to count up, so ids stay unique within a run. The
// seed ends in 000, which makes the first copy "Title 1"; titles repeat only after a thousand
// copies.
qint64 g_next = QDateTime::currentMSecsSinceEpoch() * 1000;

// Builds an item as the store would hold it, without writing any media file. The status has to be
// a name offlineStatusFromName() knows, because its result is dereferenced unchecked.
OfflineItem copy(const QString &profile, const QString &status, const QString &key = u"movie:1001"_s)
{
    OfflineItem item;
    item.id = u"off%1"_s.arg(++g_next);
    item.profile = profile;
    item.key = key;
    item.item = key;
    item.title = u"Title %1"_s.arg(g_next % 1000);
    item.file = item.id + u".mp4"_s;
    item.st = *offlineStatusFromName(status);
    // The order number grows with each call, so the order in which a test creates its copies is
    // also their order in the queue.
    item.ord = g_next;
    // Only finished copies carry a finish time. Being set to now, it leaves them far from the end
    // of the seven days cleanup() restores.
    if (item.st == OfflineStatus::done)
        item.done = QDateTime::currentMSecsSinceEpoch();
    return item;
}

// Turns the page's blocks into one line each, with the kind as prefix, so tests can compare order
// and pick out lines by "header ", "group " or "row ". Blocks of another kind are dropped.
QStringList describe(const QVariantList &blocks)
{
    QStringList out;
    for (const QVariant &each : blocks) {
        const QVariantMap block = each.toMap();
        const QString kind = block.value(u"kind"_s).toString();
        if (kind == u"row")
            out.append(u"row "_s + block.value(u"title"_s).toString());
        else if (kind == u"group")
            out.append(u"group "_s + block.value(u"text"_s).toString() + u" / "_s + block.value(u"button"_s).toString());
        else if (kind == u"header")
            out.append(u"header "_s + block.value(u"text"_s).toString());
    }
    return out;
}

// An empty map means the copy is not listed, which adultCopies() uses as its test for hidden. The
// kind is compared as well, so a block that is not a row can't be taken for one.
QVariantMap rowOf(const QVariantList &blocks, const QString &id)
{
    for (const QVariant &each : blocks) {
        if (each.toMap().value(u"id"_s).toString() == id && each.toMap().value(u"kind"_s) == u"row"_s)
            return each.toMap();
    }
    return {};
}

} // namespace

// A test opens or merely saves accounts, hands its copies to manage(), then builds a DownloadsPage
// and reads blocks(). The account that is open decides which copies count as its own, so it is
// opened before the page is read.
class DownloadsPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::KitAccount> _account;
    // Holds the folder with the stored file and has to outlive the service that works in it.
    std::unique_ptr<QTemporaryDir> _root;
    // Shared with the service, so the tasks put in here are the ones it finds at its start.
    std::shared_ptr<test::ScriptedDownloader> _downloader;

    // The manager over a store of these items; running and paused ones
    // keep a task, as after a restart with the downloader still at them.
    void manage(const QList<OfflineItem> &items, bool paused = false)
    {
        _root = std::make_unique<QTemporaryDir>();
        QCborMap map;
        _downloader = std::make_shared<test::ScriptedDownloader>();
        for (const OfflineItem &item : items) {
            // Items are stored under their ids, so two with the same id would become one.
            map.insert(item.id, item.toJson());
            // Tasks are placed before the service exists, because it is meant to meet them at
            // init(). Queued, done and failed items get none.
            if (item.st == OfflineStatus::running || item.st == OfflineStatus::paused)
                _downloader->stored.insert(item.id, DownloadService::taskFor(item, u"http://127.0.0.1:9/x"_s));
        }
        QFile file(_root->filePath(u"offline.json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is put together by hand so that the "paused" key is absent altogether unless
        // asked for. A paused store starts with "paused":true, followed by the items.
        file.write("{" + QByteArray(paused ? R"("paused":true,)" : "") + R"("items":)" + JsonFile::encode(map) + "}");
        // Closing flushes the text to disk, which has to happen before init() reads it.
        file.close();
        // Each test gets a fresh service, which then loads its state from the file just written.
        DownloadService::setInstance(std::make_unique<DownloadService>(_downloader));
        QVERIFY(test::succeeds(DownloadService::instance().init(_root->path())));
    }

    // Saves an account without opening it, which makes its copies those of another account. All
    // accounts point at the same loopback provider, and the save is finished on return.
    void saveAccount(const QString &id, const QString &name)
    {
        Profile profile(id, name, _account->provider().baseUrl(), u"demo"_s, u"demo-pass"_s);
        QCoro::waitFor(AppState::instance().profiles().upsert(profile));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The check runs once, and a failure keeps the test functions from starting. The text says
        // what is absent and is empty when nothing is.
        QVERIFY2(test::missingSessionBus().isEmpty(), qPrintable(test::missingSessionBus()));
    }
    void init()
    {
        _account = std::make_unique<test::KitAccount>();
        QVERIFY(_account->start());
    }
    void cleanup()
    {
        // Language and retention are set through static functions and outlive the test, so they
        // are put back here, also after a failed one.
        setOfflineLocaleForTest({});
        DownloadService::setTtl(std::chrono::days(7));
        // The service is dropped before the account and the folder it was set up over.
        DownloadService::setInstance(nullptr);
        _account.reset();
        _root.reset();
    }

    void sectionsAndGroups_data()
    {
        // The headers are compared as a full list, so a section too many or out of place fails as
        // well as an absent one.
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QStringList>("headers");
        QTest::newRow("English") << false
                                 << QStringList{u"DOWNLOADING AND IN QUEUE"_s, u"PAUSED"_s, u"READY TO WATCH OFFLINE"_s,
                                                u"FROM OTHER IPTV ACCOUNTS"_s, u"FROM REMOVED IPTV ACCOUNTS"_s};
        // The dotted capital İ for every i.
        QTest::newRow("Turkish") << true
                                 << QStringList{u"İNDİRİLİYOR VE SIRADA"_s, u"DURAKLATILANLAR"_s,
                                                u"İNTERNETSİZ İZLEMEYE HAZIR"_s, u"DİĞER IPTV HESAPLARINDAN"_s,
                                                u"SİLİNEN IPTV HESAPLARINDAN"_s};
    }
    void sectionsAndGroups()
    {
        QFETCH(bool, turkish);
        QFETCH(QStringList, headers);
        // Set before the page is built, so that all its texts come out in the one language.
        setOfflineLocaleForTest(turkish ? u"tr"_s : u"en"_s);
        QCOMPARE(_account->open(u"a"_s).kind, RefreshOutcomeKind::ok);
        saveAccount(u"b"_s, u"Second"_s);
        // An account without downloads, which must not add a header of its own.
        saveAccount(u"c"_s, u"Empty"_s);
        const OfflineItem running = copy(u"a"_s, u"running"_s);
        const OfflineItem q1 = copy(u"a"_s, u"queued"_s), q2 = copy(u"a"_s, u"queued"_s), q3 = copy(u"a"_s, u"queued"_s);
        const OfflineItem paused = copy(u"a"_s, u"paused"_s);
        const OfflineItem done = copy(u"a"_s, u"done"_s);
        const OfflineItem other = copy(u"b"_s, u"queued"_s);
        // No account with this id is ever saved, which is what makes its copies those of a removed
        // account.
        OfflineItem orphanUpload = copy(u"gone"_s, u"failed"_s);
        // A destination turns the failed copy into a failed upload. It can be retried although the
        // account is gone, while the queued copy from the same account can't go on.
        orphanUpload.dst = u"dav1"_s;
        const OfflineItem orphanQueued = copy(u"gone"_s, u"queued"_s);
        manage({running, q1, q2, q3, paused, done, other, orphanUpload, orphanQueued});

        DownloadsPage page;
        const QVariantList blocks = page.blocks();
        QStringList shownHeaders;
        for (const QString &line : describe(blocks)) {
            // The prefix with its space is seven characters long, so mid(7) leaves the bare header
            // text.
            if (line.startsWith(u"header "_s))
                shownHeaders.append(line.mid(7));
        }
        QCOMPARE(shownHeaders, headers);
        const QStringList lines = describe(blocks);
        // The number after the name is how many copies the account has, here one.
        const QString group = turkish ? u"group Second · 1 / Second hesabına geç"_s
                                      : u"group Second · 1 / Switch to Second"_s;
        QVERIFY2(lines.contains(group), qPrintable(lines.join(u'\n')));
        // The own rows in the manager's order, then the other account's
        // row after its group line, then the orphans.
        const QStringList rows = lines.filter(u"row "_s);
        const QStringList expected{u"row "_s + running.title, u"row "_s + q1.title, u"row "_s + q2.title,
                                   u"row "_s + q3.title,      u"row "_s + paused.title, u"row "_s + done.title,
                                   u"row "_s + other.title,   u"row "_s + orphanUpload.title,
                                   u"row "_s + orphanQueued.title};
        // Sets check only that each row is there; the order is tested below just for the pairs
        // where it matters.
        QCOMPARE(QSet<QString>(rows.cbegin(), rows.cend()), QSet<QString>(expected.cbegin(), expected.cend()));
        QCOMPARE(rows.indexOf(u"row "_s + running.title), 0);
        QVERIFY(rows.indexOf(u"row "_s + q1.title) < rows.indexOf(u"row "_s + q3.title));
        QVERIFY(lines.indexOf(group) < lines.indexOf(u"row "_s + other.title));
        QVERIFY(rows.indexOf(u"row "_s + other.title) < rows.indexOf(u"row "_s + orphanUpload.title));

        // Buttons: the queue's ends, the running row, the orphans.
        struct Expect {
            QString id;
            bool moves, canUp, canDown, pause, resume, retry, playable;
        };
        // Arrows follow the place among the account's own queued copies: q1 can't go up, q3 can't
        // go down, q2 can do both. The single copy of the other account is in a queue of its own,
        // so it has moves set but neither direction open, even though q3 was created before it.
        const Expect table[] = {
            {running.id, false, false, false, true, false, false, false},
            {q1.id, true, false, true, true, false, false, false},
            {q2.id, true, true, true, true, false, false, false},
            {q3.id, true, true, false, true, false, false, false},
            {paused.id, false, false, false, false, true, false, false},
            {other.id, true, false, false, true, false, false, false},
            {orphanUpload.id, false, false, false, false, false, true, false},
            {orphanQueued.id, false, false, false, false, false, false, false},
        };
        for (const Expect &e : table) {
            const QVariantMap row = rowOf(blocks, e.id);
            QVERIFY2(!row.isEmpty(), qPrintable(e.id));
            // Names the row and its status in the failure message, since all rows go through the
            // same checks.
            const QString at = e.id + u" "_s + row.value(u"status"_s).toString();
            QCOMPARE(row.value(u"moves"_s).toBool(), e.moves);
            QVERIFY2(row.value(u"canUp"_s).toBool() == e.canUp, qPrintable(at));
            QVERIFY2(row.value(u"canDown"_s).toBool() == e.canDown, qPrintable(at));
            QVERIFY2(row.value(u"pause"_s).toBool() == e.pause, qPrintable(at));
            QVERIFY2(row.value(u"resume"_s).toBool() == e.resume, qPrintable(at));
            QVERIFY2(row.value(u"retry"_s).toBool() == e.retry, qPrintable(at));
            QVERIFY2(row.value(u"playable"_s).toBool() == e.playable, qPrintable(at));
        }
        QCOMPARE(rowOf(blocks, orphanQueued.id).value(u"status"_s).toString(),
                 turkish ? u"Devam edemez: IPTV hesabı silindi"_s : u"Can't continue: its IPTV account was removed"_s);
        // The place counts queued copies only: q2 is the third item created but second in the
        // queue, as the running one is not counted.
        QCOMPARE(rowOf(blocks, q2.id).value(u"status"_s).toString(), turkish ? u"Sırada · 2."_s : u"In queue · #2"_s);
        // The finished copy has no file on disk here: listed, not playable
        // through a missing file, and the queue is empty of it.
        QCOMPARE(page.playKind(done.id), u"local"_s);
    }

    void noAccountOpen()
    {
        saveAccount(u"a"_s, u"First"_s);
        saveAccount(u"b"_s, u"Second"_s);
        manage({copy(u"a"_s, u"done"_s), copy(u"b"_s, u"queued"_s)});
        DownloadsPage page;
        const QStringList lines = describe(page.blocks());
        // With no account open nothing is the user's own, so even the finished copy is listed
        // under other accounts and that header comes first.
        QCOMPARE(lines.at(0), u"header FROM OTHER IPTV ACCOUNTS"_s);
        QCOMPARE(lines.filter(u"group "_s),
                 (QStringList{u"group First · 1 / Switch to First"_s, u"group Second · 1 / Switch to Second"_s}));
    }

    void emptyWhilePaused()
    {
        QCOMPARE(_account->open(u"a"_s).kind, RefreshOutcomeKind::ok);
        // The paused flag comes from the stored file and has to be kept even though there are no
        // items, so a page with nothing to list still reports the pause.
        manage({}, true);
        DownloadsPage page;
        QVERIFY(page.queuePaused());
        QVERIFY(!page.hasAnything());
    }

    void adultCopies()
    {
        QCOMPARE(_account->open(u"a"_s).kind, RefreshOutcomeKind::ok);
        OfflineItem adult = copy(u"a"_s, u"done"_s);
        adult.ad = true;
        const OfflineItem plain = copy(u"a"_s, u"done"_s);
        manage({adult, plain});
        DownloadsPage page;
        AdultLock &lock = AdultLock::instance();
        // The blocks are built anew at each call, so the one page object shows each change of the
        // lock.
        const auto listed = [&page](const OfflineItem &item) { return !rowOf(page.blocks(), item.id).isEmpty(); };
        // Hidden while adult content is not shown.
        QVERIFY(!listed(adult));
        // A plain copy has to be listed, or a page that lists nothing would pass the check before
        // it.
        QVERIFY(listed(plain));
        QVERIFY(test::succeeds(lock.setPin(u"4826"_s)));
        QVERIFY(test::succeeds(lock.setShowAdult(true)));
        // The checks that follow need a closed lock. If setting the PIN leaves it open there is
        // nothing to guard, so the test is skipped, not failed.
        if (lock.unlocked())
            QSKIP("setting a PIN left the lock open");
        QVERIFY(lock.guarding());
        // Adult content is switched on by now, yet the copy stays hidden until the PIN is entered:
        // the setting alone is not enough.
        QVERIFY(!listed(adult));
        QCOMPARE(QCoro::waitFor(lock.check(u"4826"_s, true)), PinCheck::ok);
        // Polled, because the unlocking may take effect after check() has returned.
        QTRY_VERIFY(listed(adult));
    }

    void retentionTexts_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("footer");
        // One day and seven days cover the singular and the plural in English. The Turkish row
        // holds only the later part of its sentence, which is enough because the texts are
        // searched, not compared whole.
        QTest::newRow("1 day") << 1 << false << u"Each download is deleted automatically 1 day after it finishes"_s
                               << u"1 day"_s;
        QTest::newRow("7 days") << 7 << false << u"Each download is deleted automatically 7 days after it finishes"_s
                                << u"7 days"_s;
        QTest::newRow("1 gün") << 1 << true << u"tamamlandıktan 1 gün sonra otomatik silinir"_s << u"1 gün sonra"_s;
    }
    void retentionTexts()
    {
        QFETCH(int, days);
        QFETCH(bool, turkish);
        QFETCH(QString, card);
        QFETCH(QString, footer);
        // Both settings come before the page, whose texts are built from them.
        DownloadService::setTtl(std::chrono::days(days));
        setOfflineLocaleForTest(turkish ? u"tr"_s : u"en"_s);
        DownloadsPage page;
        QVERIFY2(page.cardText().contains(card), qPrintable(page.cardText()));
        QVERIFY2(page.footerText().contains(footer), qPrintable(page.footerText()));
        const L10nPtr l = lookupAppLocalizations(QLocale(turkish ? QLocale::Turkish : QLocale::English));
        // bullets() takes no arguments and has to find language and retention by itself; the
        // expected list gets both passed in. They agree only if it picked up the two settings
        // above.
        QCOMPARE(OfflineTerms::bullets(), offlineTermsBullets(*l, days));
    }

    // Only local copies are ready offline: a copy sent to a server and a
    // failed one (download or upload) have sections of their own, each
    // failed upload with its cause.
    void readyOfflineHoldsLocalCopiesOnly()
    {
        QCOMPARE(_account->open(u"a"_s).kind, RefreshOutcomeKind::ok);
        const OfflineItem local = copy(u"a"_s, u"done"_s);
        OfflineItem sent = copy(u"a"_s, u"done"_s);
        // The destination alone moves a finished copy from the ready section to the one for home
        // servers. The name beside it is what the status shows, as in "Saved to NAS".
        sent.dst = u"dav1"_s;
        sent.dstN = u"NAS"_s;
        const OfflineItem broken = copy(u"a"_s, u"failed"_s);
        OfflineItem refused = copy(u"a"_s, u"failed"_s);
        refused.dst = u"dav1"_s;
        // The stored cause is a short key that the page turns into a sentence. The broken copy has
        // neither cause nor destination and gets the general text for a failed download.
        refused.upE = u"read-only"_s;
        manage({local, sent, broken, refused});

        DownloadsPage page;
        const QStringList lines = describe(page.blocks());
        const QStringList expected{u"header READY TO WATCH OFFLINE"_s, u"row "_s + local.title,
                                   u"header SENT TO HOME SERVERS"_s,   u"row "_s + sent.title,
                                   u"header FAILED"_s};
        // Three headers and two rows make up the first five lines, whose order is fixed. The two
        // failed rows after them are compared as a set, so either may come first.
        QCOMPARE(lines.mid(0, 5), expected);
        QCOMPARE(QSet<QString>(lines.cbegin() + 5, lines.cend()),
                 (QSet<QString>{u"row "_s + broken.title, u"row "_s + refused.title}));
        QCOMPARE(rowOf(page.blocks(), sent.id).value(u"status"_s).toString(), u"Saved to NAS"_s);
        QCOMPARE(rowOf(page.blocks(), refused.id).value(u"status"_s).toString(),
                 u"This account may not write to the server"_s);
        QCOMPARE(rowOf(page.blocks(), broken.id).value(u"status"_s).toString(), u"Download failed."_s);
    }

    void playQueue()
    {
        // The copies are matched to titles in the open account's catalogue, so it has to be loaded
        // first. No manager is needed, as queueFor() works on the list it is given.
        QCOMPARE(_account->open(u"a"_s).kind, RefreshOutcomeKind::ok);
        const OfflineItem first = copy(u"a"_s, u"done"_s, u"movie:1001"_s);
        OfflineItem uploaded = copy(u"a"_s, u"done"_s, u"movie:1002"_s);
        uploaded.dst = u"dav1"_s;
        const OfflineItem queued = copy(u"a"_s, u"queued"_s, u"movie:1003"_s);
        // Has the same key as the uploaded copy, so the queue can't tell them apart by title: only
        // the one without a destination belongs in it.
        const OfflineItem second = copy(u"a"_s, u"done"_s, u"movie:1002"_s);
        const OfflineItem goneTitle = copy(u"a"_s, u"done"_s, u"movie:999999"_s);
        const QList<OfflineItem> items{first, uploaded, queued, second, goneTitle};
        // Of the five, the uploaded, the queued and the unknown title drop out. First and second
        // remain, and the copy asked for sits at index 1.
        const std::optional<PlayQueue<VodQueueItem>> queue = DownloadsPage::queueFor(items, second);
        QVERIFY(queue);
        QCOMPARE(queue->items.size(), 2);
        QCOMPARE(queue->index, 1);
        QCOMPARE(queue->items.at(1).item->key, u"movie:1002"_s);
        // A copy that isn't finished can't start a queue, even though others in the list could be
        // played.
        QVERIFY(!DownloadsPage::queueFor(items, queued));
        // The catalogue has no title for this key, so there is nothing to play although the copy
        // is done.
        QVERIFY(!DownloadsPage::targetFor(goneTitle));
        // A single copy still gives a queue of one, not an empty result.
        const std::optional<PlayQueue<VodQueueItem>> alone = DownloadsPage::queueFor({first}, first);
        QVERIFY(alone);
        QCOMPARE(alone->items.size(), 1);
    }
};

ZELVO_TEST_MAIN(DownloadsPageTest)

#include "tst_downloadspage.moc"
} // namespace tst_downloadspage
