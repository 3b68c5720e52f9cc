/*
 * Checks the transport stream scanner on streams built packet by packet and on files that ffmpeg
 * makes. The small helpers are tested first: finding a sync byte, walking the packets, the bounds
 * of a section. The two keyframe searches follow, one listing the offsets in a buffer, the other
 * giving a single start, both with the table packets that belong ahead of them. In the hand-built
 * keyframe streams a packet added to a row moves everything after it by 188 bytes.
 */
#include "features/livetee/tsscan.h"
#include "support/fakemedia.h"
#include "support/testmain.h"
#include "tsbuild.h"

#include <QFile>
#include <QTest>

namespace tst_tsscan {

using namespace zelvo;
using namespace zelvo::test::tsbuild;
using Offsets = QList<qsizetype>;

constexpr int kPmt = 0x100;
constexpr int kVideo = 0x101;
constexpr int kAudio = 0x102;

// One PAT and one PMT packet, 2 * 188 = 376 bytes, so the packets added after it sit at 376, 564
// and 752.
QByteArray head(int type = 27) { return pat({{1, kPmt}}) + pmt(kPmt, {{type, kVideo}}); }

class TsScanTest : public QObject {
    Q_OBJECT
private slots:
    void syncAt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("expected");
        QByteArray unconfirmed(400, '\0');
        unconfirmed[3] = 0x47;   // nothing 188 bytes later
        unconfirmed[20] = 0x47;
        unconfirmed[208] = 0x47; // confirms 20
        QTest::newRow("first unconfirmed, next confirmed") << unconfirmed << qsizetype(20);
        // 10 + 188 = 198 lies beyond the 100 bytes, so there is nothing to compare with and the
        // candidate is accepted unconfirmed.
        QByteArray shortOne(100, '\0');
        shortOne[10] = 0x47;
        QTest::newRow("too close to the end to confirm") << shortOne << qsizetype(10);
        QTest::newRow("no sync byte") << QByteArray(1000, 'x') << qsizetype(-1);
        QTest::newRow("empty") << QByteArray() << qsizetype(-1);
    }
    void syncAt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, expected);
        QCOMPARE(tsSyncAt(bytes), expected);
    }

    void packetsResync()
    {
        // Five bytes lost in the middle, then a packet cut short at the end.
        const QByteArray a = packet(1, false, {});
        // The second copy ends at 376 and five stray bytes follow, so the walk must search again
        // and picks up at 381. The last piece starts at 381 + 188 = 569 with 100 bytes left and is
        // not reported: the callback sees whole packets.
        const QByteArray buffer = a + a + QByteArray("\x01\x02\x03\x04\x05", 5) + a + a.left(100);
        Offsets seen;
        ts::packets(buffer, [&](qsizetype o) {
            seen.append(o);
            return true;
        });
        QCOMPARE(seen, (Offsets{0, 188, 381}));
    }

    void sectionBounds()
    {
        const QByteArray ok = pat({{1, kPmt}});
        const auto span = ts::section(ok, 0, 0);
        QVERIFY(span);
        QCOMPARE(span->start, qsizetype(5));
        // The section starts at 5, after four header bytes and the pointer byte. Three bytes lead
        // up to and include the length, which counts 13 more: 5 fixed, 4 for the one program, 4 of
        // CRC. It ends at 21, dataEnd at 17 without the CRC.
        QCOMPARE(span->dataEnd, qsizetype(5 + 3 + 13 - 4));
        QVERIFY(!ts::section(ok, 0, 2));                            // another table
        QVERIFY(!ts::section(pat({{1, kPmt}}, 200), 0, 0));          // runs past its packet
        QVERIFY(!ts::section(ok.left(20), 0, 0));                    // cut short
        QCOMPARE(ts::payload(packet(1, false, {}, true), 0), qsizetype(6));
    }

    // Hand-built streams and the keyframe packets found in them; -1 for none.
    void keyframes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Offsets>("expected");
        QTest::addColumn<int>("pmtPidInHead");
        const QByteArray aud = nal(0x09);
        const auto video = [](const QByteArray &es, bool rai = false) { return packet(kVideo, true, pes(es), rai); };

        // The low five bits of the NAL byte are its type: 0x67 gives 7 (SPS), 0x41 gives 1 and
        // 0x65 gives 5 (IDR).
        QTest::newRow("h264 sps is key, non-idr is not")
            << head() + video(aud + nal(0x67)) + video(aud + nal(0x41)) + video(aud + nal(0x65))
            << Offsets{376, 752} << kPmt;
        QTest::newRow("random access flag without looking further")
            << head() + video(QByteArray(), true) + video(aud + nal(0x41)) << Offsets{376} << kPmt;
        // HEVC keeps the type one bit higher, hence the shifts: 21 is CRA, 1 a trailing picture
        // and 32 the VPS, which counts as key too.
        QTest::newRow("hevc cra is key, trailing picture is not")
            << head(36) + video(nal(21 << 1)) + video(nal(1 << 1)) + video(nal(32 << 1)) << Offsets{376, 752}
            << kPmt;
        QTest::newRow("mpeg-2 sequence header is key, picture start is not")
            << head(2) + video(QByteArray("\x00\x00\x01\xB3", 4)) + video(QByteArray("\x00\x00\x01\x00", 4))
            << Offsets{376} << kPmt;
        QTest::newRow("other video types decide at the first start code")
            << head(16) + video(QByteArray("\x00\x00\x01\xB6", 4)) + video(QByteArray(), true) << Offsets{564}
            << kPmt;
        // The IDR at 564 is in a packet that does not start a unit. An empty list is expected, not
        // the missing result that -1 stands for, because the tables did name a video stream.
        QTest::newRow("only the unit start packet is looked at")
            << head() + video(aud) + packet(kVideo, false, nal(0x65)) << Offsets{} << kPmt;
        QTest::newRow("pmt before pat")
            << pmt(kPmt, {{27, kVideo}}) + pat({{1, kPmt}}) + video(nal(0x65)) << Offsets{376} << kPmt;
        QTest::newRow("program 0 is skipped")
            << pat({{0, 0x10}, {1, 0x200}}) + pmt(0x10, {{27, kVideo}}) + pmt(0x200, {{27, kVideo}})
                   + video(nal(0x65))
            << Offsets{564} << 0x200;
        QTest::newRow("audio listed first, h264 chosen")
            << pat({{1, kPmt}}) + pmt(kPmt, {{15, kAudio}, {27, kVideo}}) + packet(kAudio, true, pes(nal(0x65)), true)
                   + video(nal(0x65))
            << Offsets{564} << kPmt;
        QTest::newRow("only program 0") << pat({{0, 0x10}}) + pmt(0x10, {{27, kVideo}}) + video(nal(0x65))
                                        << Offsets{-1} << 0;
        QTest::newRow("no video stream") << pat({{1, kPmt}}) + pmt(kPmt, {{15, kAudio}}) << Offsets{-1} << 0;
        QTest::newRow("pat section runs past its packet")
            << pat({{1, kPmt}}, 200) + pmt(kPmt, {{27, kVideo}}) + video(nal(0x65)) << Offsets{-1} << 0;
        QTest::newRow("no sync byte") << QByteArray(5000, 'x') << Offsets{-1} << 0;
    }
    void keyframes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Offsets, expected);
        QFETCH(int, pmtPidInHead);
        const auto found = tsKeyframes(bytes);
        if (expected == Offsets{-1}) {
            QVERIFY(!found);
            return;
        }
        QVERIFY(found);
        QCOMPARE(found->offsets, expected);
        // The head is the PAT packet and then the PMT packet, in this order even for the row whose
        // stream has them the other way round.
        QCOMPARE(found->head.size(), qsizetype(376));
        QCOMPARE(ts::pid(found->head.constData()), 0);
        QCOMPARE(ts::pid(found->head.constData() + 188), pmtPidInHead);
    }

    void keyframeStart()
    {
        const QByteArray stream = head() + packet(kVideo, true, pes(nal(0x65))) + packet(kVideo, true, {}, true);
        const auto start = tsKeyframeStart(stream);
        QVERIFY(start);
        QCOMPARE(start->offset, qsizetype(564)); // the flag counts, not the picture
        QCOMPARE(start->head, stream.left(376));
        // Dropping the first byte spoils the PAT packet, and without a PAT no start is given.
        QVERIFY(!tsKeyframeStart(stream.mid(1)));
        // The PMT before the PAT is not taken here.
        QVERIFY(!tsKeyframeStart(pmt(kPmt, {{27, kVideo}}) + pat({{1, kPmt}}) + packet(kVideo, true, {}, true)));
        QVERIFY(!tsKeyframeStart(QByteArray()));
    }

    // The offsets equal ffprobe's keyframe packet positions on what ffmpeg makes.
    void matchesFfprobe_data()
    {
        QTest::addColumn<int>("video");
        QTest::newRow("h264") << int(test::FakeMedia::Video::H264);
        QTest::newRow("hevc") << int(test::FakeMedia::Video::Hevc);
        QTest::newRow("mpeg-2") << int(test::FakeMedia::Video::Mpeg2);
    }
    void matchesFfprobe()
    {
        QFETCH(int, video);
        QString error;
        const QString path = test::FakeMedia::liveTsOf(test::FakeMedia::Video(video), &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        const QList<qint64> reference = test::FakeMedia::keyframePositions(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // With a single keyframe, a scan that stops after the first one would pass as well.
        QVERIFY(reference.size() >= 2);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto found = tsKeyframes(file.readAll());
        QVERIFY(found);
        // qsizetype and qint64 can be distinct types, and QCOMPARE needs both lists to have the
        // same one.
        QList<qint64> offsets(found->offsets.cbegin(), found->offsets.cend());
        QCOMPARE(offsets, reference);
    }
};

ZELVO_TEST_GUILESS_MAIN(TsScanTest)

#include "tst_tsscan.moc"
} // namespace tst_tsscan
