// The conversion's shared texts and its text table: pieces of one block
// that behave like strings of their own (terminated, copied before a
// change, alive after the block's owner is gone), and a table that tells
// texts apart by their text when their hashes meet, and the set of ids.
#include "data/m3u/compactmap.h"
#include "data/m3u/m3ubatch.h"
#include "data/m3u/m3ushared.h"
#include "support/testmain.h"

#include <QTest>
#include <limits>
#include <optional>

// Its own namespace: the files of a test folder compile together.
namespace tst_m3ushared {

using namespace zelvo;
using namespace Qt::StringLiterals;

class M3uSharedTest : public QObject {
    Q_OBJECT

private slots:
    void arenaPieces_data()
    {
        QTest::addColumn<qsizetype>("blockSize");
        QTest::addColumn<QStringList>("texts");

        QTest::newRow("one block") << qsizetype(1024) << QStringList{u"http://a/1.ts"_s, u""_s, u"Çay ğ"_s};
        // A text too long to share a block, and blocks that fill up (a
        // block of 64 units shares texts of up to 7).
        QStringList several{u"abcdefghijklmnop"_s};
        for (int i = 0; i < 20; ++i)
            several.append(u"text%1"_s.arg(i, 2, 10, QChar(u'0')));
        QTest::newRow("several blocks") << qsizetype(64) << several;
    }

    void arenaPieces()
    {
        QFETCH(qsizetype, blockSize);
        QFETCH(QStringList, texts);

        QStringList pieces;
        {
            TextArena arena(blockSize);
            for (const QString &text : texts)
                pieces.append(arena.text(text));
        } // the arena is gone; its blocks live on in the pieces
        QCOMPARE(pieces, texts);
        for (const QString &piece : pieces)
            QCOMPARE(piece.utf16()[piece.size()], ushort(0));

        // Changing one piece copies it: its neighbours in the block stay.
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            pieces[i].append(u"XYZ"_s);
            pieces[i][0] = u'#';
            for (qsizetype j = i + 1; j < pieces.size(); ++j)
                QCOMPARE(pieces[j], texts[j]);
        }
    }

    void batchKeepsLinksAsTheIndexSpellsThem()
    {
        // A lone surrogate cannot come from a decoded file, but an entry
        // given whole may carry one: the index spells it as U+FFFD.
        const QString lone = u"http://h/x"_s + QChar(0xd800) + u".ts"_s;
        const QStringList urls{u"http://h/a.ts"_s, u"http://h/\u00fc/\u4e2d.m3u8"_s, lone};
        M3uBatch batch;
        for (const QString &url : urls) {
            M3uEntry entry;
            entry.name = u"n"_s;
            entry.url = url;
            batch.append(entry);
        }
        QString buffer;
        for (qsizetype i = 0; i < batch.size(); ++i) {
            const M3uRef ref{&batch, &batch.records[size_t(i)]};
            QByteArray spelled;
            appendToArena(spelled, urls[i]);
            QCOMPARE(QByteArrayView(ref.url()), QByteArrayView(spelled));
            QCOMPARE(ref.url(buffer).toString(), QString::fromUtf8(spelled));
        }
        QCOMPARE(batch.entry(1).url, urls[1]);
    }

    // Sealed batches read as they were built, whichever chunk of the slab
    // they landed in, after the builder and its slab pointer are gone, and
    // after the batches before them are released; the builder is left
    // empty and builds the next batch as a new one.
    void sealedBatchesReadAsBuilt()
    {
        const auto entryAt = [](int n) {
            M3uEntry entry;
            entry.name = u"Kanal \u00e7\u0131 "_s + QString::number(n);
            entry.url = u"http://h/live/u/p/"_s + QString::number(n) + u".ts"_s;
            entry.tvgId = u"k"_s + QString::number(n) + u".tr"_s;
            entry.tvgName = n % 2 ? entry.name : u"Other"_s;
            entry.logo = u"http://img/\u00fc"_s + QString::number(n) + u".png"_s;
            entry.group = u"Ulusal"_s;
            if (n % 3 == 0)
                entry.catchup = QMap<QString, QString>{{u"catchup-days"_s, u"3"_s}};
            // Wider than a 16-bit size: kept apart in the record.
            if (n % 50 == 0)
                entry.name = QString(70000, u'x');
            return entry;
        };
        std::vector<M3uBatch> sealed;
        std::vector<QList<M3uEntry>> expected;
        {
            M3uBatch building;
            auto slab = std::make_shared<PageSlab>();
            int n = 0;
            // Enough text that the slab takes more than one chunk.
            for (int b = 0; b < 12; ++b) {
                QList<M3uEntry> entries;
                for (int i = 0; i < 500; ++i, ++n) {
                    entries.append(entryAt(n));
                    building.append(entries.back());
                }
                expected.push_back(entries);
                sealed.push_back(building.seal(slab));
                QCOMPARE(building.size(), 0);
                QVERIFY(building.text.isEmpty() && building.urls.isEmpty() && building.maps.empty());
            }
        }
        const auto readAsBuilt = [&](size_t from) {
            for (size_t b = from; b < sealed.size(); ++b) {
                QCOMPARE(sealed[b].size(), expected[b].size());
                for (qsizetype i = 0; i < sealed[b].size(); ++i)
                    QVERIFY2(sealed[b].entry(i) == expected[b][i], qPrintable(expected[b][i].url));
            }
        };
        readAsBuilt(0);
        // Released in order, as the conversion releases them: the pages
        // that go back hold nothing of the batches still there.
        for (size_t b = 0; b < sealed.size(); ++b) {
            sealed[b].release();
            QCOMPARE(sealed[b].size(), 0);
            readAsBuilt(b + 1);
        }
    }

    void tableTellsTextsApart_data()
    {
        QTest::addColumn<bool>("sameHash"); // every text given one hash
        QTest::addColumn<bool>("reserved");

        QTest::newRow("own hashes, grown step by step") << false << false;
        QTest::newRow("own hashes, reserved") << false << true;
        QTest::newRow("one hash for all") << true << false;
    }

    void tableTellsTextsApart()
    {
        QFETCH(bool, sameHash);
        QFETCH(bool, reserved);

        const int count = sameHash ? 300 : 20000;
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts.append(u"http://host.example/live/u/p/"_s + QString::number(i) + u".ts"_s);
        const auto hashOf = [sameHash](QStringView text) { return sameHash ? quint64(42) : ViewTable::hashOf(text); };
        const auto textOf = [&texts](int value) { return QStringView(texts[value]); };

        ViewTable table;
        if (reserved)
            table.reserve(count);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(table.find(hashOf(texts[i]), texts[i], textOf), -1);
            table.insert(hashOf(texts[i]), i);
        }
        for (int i = 0; i < count; ++i)
            QCOMPARE(table.find(hashOf(texts[i]), texts[i], textOf), i);
        const QString missing = u"http://host.example/live/u/p/x.ts"_s;
        QCOMPARE(table.find(hashOf(missing), missing, textOf), -1);
        QCOMPARE(ViewTable().find(7, missing, textOf), -1);
    }

    void idSetKeepsEveryId_data()
    {
        QTest::addColumn<QList<qint64>>("ids");

        QList<qint64> run; // stream ids of a provider come in runs
        for (qint64 id = 100000; id < 130000; ++id)
            run.append(id);
        QTest::newRow("a run of ids") << run;
        // Past 2 MB a table is mapped in large pages, and the tables it
        // grows out of are unmapped.
        QList<qint64> spread;
        for (qint64 i = 1; i <= 400000; ++i)
            spread.append((i * 0x9e3779b97f4a7c15LL) >> 11);
        QTest::newRow("a table of several megabytes") << spread;
        // The table's own mark for a free slot is an id like any other.
        QTest::newRow("edge values") << QList<qint64>{0, -1, std::numeric_limits<qint64>::min(),
                                                      std::numeric_limits<qint64>::max(), 1, qint64(1) << 53};
    }

    void idSetKeepsEveryId()
    {
        QFETCH(QList<qint64>, ids);

        M3uIdSet set;
        for (const qint64 id : ids) {
            QVERIFY(!set.contains(id));
            QVERIFY(set.insert(id));
            QVERIFY(!set.insert(id));
        }
        for (const qint64 id : ids)
            QVERIFY(set.contains(id));
        QVERIFY(!set.contains(42));
        QVERIFY(!M3uIdSet().contains(std::numeric_limits<qint64>::min()));
    }
};

ZELVO_TEST_GUILESS_MAIN(M3uSharedTest)

#include "tst_m3ushared.moc"
} // namespace tst_m3ushared
