// The overlay and stream-information texts for bit rates, resolutions,
// codecs and playback speeds.
#include "player/playbacklabels.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_playbacklabels {

using namespace zelvo;

// Feeds fixed values to the four label functions and compares the whole text, so digits, unit,
// sign and spacing are all pinned. Bit rate, codec and speed run once for each row of their data
// method, while the resolution is checked directly on two sizes. The class keeps no state, so the
// tests can run in any order.
class PlaybackLabelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bitrate_data();
    void bitrate();
    void resolution();
    void codec_data();
    void codec();
    void speed_data();
    void speed();
};

void PlaybackLabelsTest::bitrate_data()
{
    QTest::addColumn<double>("bitsPerSecond");
    QTest::addColumn<QString>("label");
    QTest::newRow("megabits") << 2500000.0 << "2.5 Mb/s";
    // The unit changes at 1000000 itself, which already gets one decimal; 999400 below stays in
    // kilobits and rounds down to 999.
    QTest::newRow("exactly one megabit") << 1000000.0 << "1.0 Mb/s";
    QTest::newRow("megabits rounded to a tenth") << 4249000.0 << "4.2 Mb/s";
    QTest::newRow("kilobits") << 128000.0 << "128 kb/s";
    // 95600 / 1000 is 95.6, which must round to 96 and not be cut to 95.
    QTest::newRow("kilobits rounded") << 95600.0 << "96 kb/s";
    QTest::newRow("just below a megabit") << 999400.0 << "999 kb/s";
    QTest::newRow("a few bits") << 300.0 << "0 kb/s";
}

void PlaybackLabelsTest::bitrate()
{
    QFETCH(double, bitsPerSecond);
    QFETCH(QString, label);
    QCOMPARE(bitrateLabel(bitsPerSecond), label);
}

void PlaybackLabelsTest::resolution()
{
    // The sign between the numbers is U+00D7, the multiplication sign, not the letter x, with no
    // spaces around it.
    QCOMPARE(resolutionLabel(1920, 1080), QString::fromUtf8("1920\u00D71080"));
    QCOMPARE(resolutionLabel(720, 576), QString::fromUtf8("720\u00D7576"));
}

void PlaybackLabelsTest::codec_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    const QList<std::pair<const char *, const char *>> table = {
        {"h264", "H.264"},          {"hevc", "HEVC (H.265)"},
        {"h265", "HEVC (H.265)"},   {"av1", "AV1"},
        {"vp9", "VP9"},             {"vp8", "VP8"},
        {"mpeg2video", "MPEG-2"},   {"mpeg4", "MPEG-4"},
        {"aac", "AAC"},             {"ac3", "AC-3 (Dolby Digital)"},
        {"eac3", "E-AC-3 (Dolby Digital Plus)"}, {"truehd", "Dolby TrueHD"},
        {"dts", "DTS"},             {"mp3", "MP3"},
        {"mp2", "MP2"},             {"opus", "Opus"},
        {"vorbis", "Vorbis"},       {"flac", "FLAC"},
    };
    // The codec name is also the row name, so a failure tells which codec broke.
    for (const auto &[name, label] : table)
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(label);
    QTest::newRow("upper case") << "H264" << "H.264";
    QTest::newRow("mixed case") << "HeVc" << "HEVC (H.265)";
    // Case is ignored for finding a label, but a name without one must come back exactly as given,
    // not in lower case.
    QTest::newRow("unknown keeps its case") << "ProRes" << "ProRes";
    QTest::newRow("empty") << "" << "";
}

void PlaybackLabelsTest::codec()
{
    QFETCH(QString, name);
    QFETCH(QString, label);
    QCOMPARE(codecLabel(name), label);
}

void PlaybackLabelsTest::speed_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("label");
    QTest::newRow("1.0") << 1.0 << "1";
    QTest::newRow("1.25") << 1.25 << "1.25";
    QTest::newRow("0.5") << 0.5 << "0.5";
    QTest::newRow("0.75") << 0.75 << "0.75";
    QTest::newRow("1.5") << 1.5 << "1.5";
    QTest::newRow("2.0") << 2.0 << "2";
    // Zeros may go only after the decimal point: 10.00 must shorten to 10, not to 1.
    QTest::newRow("10.0 keeps its zero") << 10.0 << "10";
    QTest::newRow("rounded to two decimals") << 1.333 << "1.33";
    // 1.999 with two decimals is 2.00, which must then shorten like any whole rate.
    QTest::newRow("rounded up to a whole") << 1.999 << "2";
}

void PlaybackLabelsTest::speed()
{
    QFETCH(double, rate);
    QFETCH(QString, label);
    // The rows leave out the sign that ends each label: for 1.25 the full text is 1.25 followed by
    // U+00D7.
    QCOMPARE(speedLabel(rate), label + QChar(0x00D7));
}

ZELVO_TEST_APPLESS_MAIN(PlaybackLabelsTest)

#include "tst_playbacklabels.moc"
} // namespace tst_playbacklabels
