// The stream information's lines from a StreamInfo, each only when its
// fact is known, and the texts of the picture's shape.
#include "l10n/applocalizations.h"
#include "player/screens/streaminforows.h"
#include "support/testmain.h"

#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_streaminforows {

using namespace zelvo;

namespace {

// Pins the language, so the expected English labels and texts don't depend on the machine's
// locale.
L10nPtr english() { return lookupAppLocalizations(QLocale(QLocale::English)); }

// Finds a row by its label, because its place in the list shifts with the facts known. The first
// match wins; a missing label gives a marker text, so the table can expect an absent row like any
// other value.
QString rowValue(const QList<QPair<QString, QString>> &rows, const QString &label)
{
    for (const auto &[l, v] : rows) {
        if (l == label)
            return v;
    }
    return QStringLiteral("<none>");
}

} // namespace

class StreamInfoRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole frame rate") << "fps" << 25.0 << "Frame rate" << "25 fps";
        QTest::newRow("fractional frame rate") << "fps" << 23.976 << "Frame rate" << "23.98 fps";
        // A measured rate rounds before its form is chosen: 24.99998 becomes 25.00 and loses its
        // decimals, while 23.976 keeps them as 23.98.
        QTest::newRow("estimate of a whole rate") << "fps" << 24.99998 << "Frame rate" << "25 fps";
        // The rate is in bytes per second: 250000 × 8 = 2000000 bits, shown as 2.0 Mb/s.
        QTest::newRow("download speed in bits") << "download" << 250000.0 << "Download speed" << "2.0 Mb/s";
        QTest::newRow("sample rate") << "rate" << 48000.0 << "Sample rate" << "48.0 kHz";
        QTest::newRow("zero sample rate left out") << "rate" << 0.0 << "Sample rate" << "<none>";
        QTest::newRow("hardware decoder") << "hwdec" << 0.0 << "Decoding" << "Hardware (vaapi)";
        // This field name matches no branch in rows(), so the StreamInfo keeps its defaults and
        // still gets a Decoding row.
        QTest::newRow("software") << "none" << 0.0 << "Decoding" << "Software";
        QTest::newRow("buffered") << "buffer" << 3.24 << "Buffered ahead" << "3.2 s";
    }
    void rows()
    {
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(QString, label);
        QFETCH(QString, shown);
        StreamInfo info;
        if (field == u"fps")
            info.fps = value;
        else if (field == u"download")
            info.downloadRate = value;
        else if (field == u"rate")
            info.sampleRate = int(value);
        else if (field == u"hwdec")
            info.hardwareDecoder = QStringLiteral("vaapi");
        else if (field == u"buffer")
            info.bufferedAhead = value;
        QCOMPARE(rowValue(streamInfoRows(*english(), info), label), shown);
    }

    void noPlayerNameNoDecodingRow()
    {
        StreamInfo info;
        info.playerName.clear();
        // The cleared name takes away the Decoding row that a default StreamInfo has, and nothing
        // else is known.
        QVERIFY(streamInfoRows(*english(), info).isEmpty());
        // The length is passed separately and needs no player name: 3725 s is 3600 + 120 + 5, so
        // 1:02:05.
        QCOMPARE(rowValue(streamInfoRows(*english(), info, 3725), QStringLiteral("Duration")),
                 QStringLiteral("1:02:05"));
    }

    void aspectTexts()
    {
        const L10nPtr l = english();
        QCOMPARE(aspectNow(*l, VideoAspect::ratio4x3), *aspectNote(*l, VideoAspect::fit));
        QVERIFY(!aspectNote(*l, VideoAspect::ratio4x3));
        // The tooltip names the shape that comes next, not the current one, and 16:9 wraps round
        // to the first.
        QCOMPARE(aspectNextTooltip(*l, VideoAspect::ratio16x9), QStringLiteral("Fit"));
        QCOMPARE(aspectNextTooltip(*l, VideoAspect::fit), QStringLiteral("Fill screen"));
        QCOMPARE(aspectNextTooltip(*l, VideoAspect::fill), QStringLiteral("Stretch to screen"));
    }
};

ZELVO_TEST_GUILESS_MAIN(StreamInfoRowsTest)

#include "tst_streaminforows.moc"
} // namespace tst_streaminforows
