// Short-guide entries turned into upcoming programmes, and guide titles.
#include "data/epgprogram.h"
#include "support/testmain.h"

#include <QJsonDocument>
#include <QTest>

#include <ctime>

// Its own namespace: the files of a test folder compile together.
namespace tst_epgprogram {

using namespace Qt::StringLiterals;
using namespace zelvo;

namespace {

// Gives text the shape decodeEpgText is fed here: UTF-8 bytes, then padded Base64, held in a JSON
// string. For example "A", U+0001, "B" are the bytes 41 01 42 and come out as "QQFC".
QJsonValue base64Of(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

} // namespace

class EpgProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A fixed zone without summer time, three hours east of UTC, so that
        // local times in the table mean one instant.
        qputenv("TZ", "XYZ-3");
        // qputenv only changes the environment; tzset makes the C library read it again, so this
        // has to happen before the first local time is worked out. The sign in TZ counts
        // westwards, which is why "-3" means UTC+3.
        tzset();
    }

    // Each row gives a JSON array, the local clock time to judge it by, and the programmes
    // expected as "title start end", the form parsesUpcoming builds.
    void parsesUpcoming_data()
    {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("expected");

        // 1704128400 is 2024-01-01 20:00 local time.
        QTest::newRow("timestamps as text")
            << QByteArray(R"([{"title":"Evening News","start_timestamp":"1704128400","stop_timestamp":"1704132000"}])")
            << u"2024-01-01 19:00"_s << QStringList{u"Evening News 2024-01-01 20:00 21:00"_s};
        QTest::newRow("timestamps as integers")
            << QByteArray(R"([{"title":"Evening News","start_timestamp":1704128400,"stop_timestamp":1704132000}])")
            << u"2024-01-01 19:00"_s << QStringList{u"Evening News 2024-01-01 20:00 21:00"_s};
        // Date texts without a zone are taken as local time, so 20:00 stays 20:00.
        QTest::newRow("date texts with end")
            << QByteArray(R"([{"title":"A","start":"2024-01-01 20:00:00","end":"2024-01-01 21:00:00"}])")
            << u"2024-01-01 19:00"_s << QStringList{u"A 2024-01-01 20:00 21:00"_s};
        // A start_timestamp that is no number falls back to "start"; with no "end" in the entry,
        // "stop" gives the end.
        QTest::newRow("date texts with stop, timestamp unreadable")
            << QByteArray(R"([{"title":"A","start_timestamp":"soon","start":"2024-01-01 20:00:00",)"
                          R"("stop":"2024-01-01 21:00:00"}])")
            << u"2024-01-01 19:00"_s << QStringList{u"A 2024-01-01 20:00 21:00"_s};
        // The Z marks UTC: 17:00 plus three hours is 20:00 local.
        QTest::newRow("date texts in UTC come out local")
            << QByteArray(R"([{"title":"A","start":"2024-01-01T17:00:00Z","stop":"2024-01-01T18:00:00Z"}])")
            << u"2024-01-01 19:00"_s << QStringList{u"A 2024-01-01 20:00 21:00"_s};
        // The presence of "end" decides, not whether it can be read: "later" drops the whole entry
        // although "stop" holds a good time.
        QTest::newRow("unreadable end, stop not read")
            << QByteArray(R"([{"title":"A","start":"2024-01-01 20:00:00","end":"later",)"
                          R"("stop":"2024-01-01 21:00:00"}])")
            << u"2024-01-01 19:00"_s << QStringList{};
        // The number fits a 64-bit integer as seconds, but not once multiplied by 1000 for
        // milliseconds. The entry has no "start" text to fall back on, so it is dropped.
        QTest::newRow("timestamp beyond the calendar")
            << QByteArray(R"([{"title":"A","start_timestamp":"99999999999999999","stop_timestamp":"1704132000"}])")
            << u"2024-01-01 19:00"_s << QStringList{};
        // The clock stands at 20:30. "Ended" stopped at 20:00 and goes; "Ends now" stops at
        // exactly 20:30 and stays, so the limit itself still counts as upcoming. The input runs
        // latest first to show the sorting.
        QTest::newRow("ended dropped, the rest by start")
            << QByteArray(R"([{"title":"Later","start_timestamp":"1704132000","stop_timestamp":"1704135600"},)"
                          R"({"title":"On air","start_timestamp":"1704128400","stop_timestamp":"1704132000"},)"
                          R"({"title":"Ends now","start_timestamp":"1704126600","stop_timestamp":"1704130200"},)"
                          R"({"title":"Ended","start_timestamp":"1704124800","stop_timestamp":"1704128400"}])")
            << u"2024-01-01 20:30"_s
            << QStringList{u"Ends now 2024-01-01 19:30 20:30"_s, u"On air 2024-01-01 20:00 21:00"_s,
                           u"Later 2024-01-01 21:00 22:00"_s};
        QTest::newRow("only objects count")
            << QByteArray(R"(["x",5,null,[1],{"title":"A","start_timestamp":"1704128400","stop_timestamp":"1704132000"}])")
            << u"2024-01-01 19:00"_s << QStringList{u"A 2024-01-01 20:00 21:00"_s};
    }

    void parsesUpcoming()
    {
        QFETCH(QByteArray, entries);
        QFETCH(QString, now);
        QFETCH(QStringList, expected);

        const QJsonDocument doc = QJsonDocument::fromJson(entries);
        // Broken JSON in a row would otherwise read as an empty array, and the rows that expect no
        // programmes would pass for the wrong reason.
        QVERIFY(doc.isArray());
        // The text names no zone, so the clock is local time in the zone set by initTestCase.
        const QDateTime at = QDateTime::fromString(now, u"yyyy-MM-dd HH:mm"_s);
        QStringList got;
        for (const EpgProgram &p : parseUpcomingEpg(doc.array(), at)) {
            // The text comparison below can't tell local time from a fixed +03:00 offset, since
            // both print 20:00, so the kind of time is checked on its own.
            QCOMPARE(p.start.timeSpec(), Qt::LocalTime);
            QCOMPARE(p.end.timeSpec(), Qt::LocalTime);
            got << p.title + p.start.toString(u" yyyy-MM-dd HH:mm"_s) + p.end.toString(u" HH:mm"_s);
        }
        QCOMPARE(got, expected);
    }

    void decodesTitles_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");

        QTest::newRow("Base64 of UTF-8") << base64Of(u"Haberler ü"_s) << u"Haberler ü"_s;
        QTest::newRow("decoded text is trimmed")
            << base64Of(u"  Akşam Haberleri \n"_s) << u"Akşam Haberleri"_s;
        // Line breaks and tabs are control characters too, but they don't stop the text from being
        // decoded, unlike U+0001 in a later row.
        QTest::newRow("line breaks and tabs inside")
            << base64Of(u"Satır 1\n\tSatır 2"_s) << u"Satır 1\n\tSatır 2"_s;
        // Valid Base64 of valid UTF-8, but it decodes to control bytes.
        QTest::newRow("plain word that is Base64") << QJsonValue(u"Film"_s) << u"Film"_s;
        // The U+0001 inside makes the decoded text unfit, so the Base64 itself is returned.
        QTest::newRow("decodes to a control character") << base64Of(u"A\u0001B"_s) << u"QQFC"_s;
        QTest::newRow("plain text") << QJsonValue(u"  Evening News "_s) << u"Evening News"_s;
        // "//79" is well-formed Base64 for the bytes FF FE FD, which can't occur in UTF-8, so the
        // input is kept.
        QTest::newRow("not UTF-8") << QJsonValue(u"//79"_s) << u"//79"_s;
        // These 15 characters lack the closing "=" that would make them "Haberler ü"; without it
        // they count as plain text.
        QTest::newRow("unpadded Base64") << QJsonValue(u"SGFiZXJsZXIgw7w"_s) << u"SGFiZXJsZXIgw7w"_s;
        QTest::newRow("number") << QJsonValue(2024) << u"2024"_s;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QString();
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QString();
    }

    void decodesTitles()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(decodeEpgText(value), expected);
    }
};

ZELVO_TEST_GUILESS_MAIN(EpgProgramTest)

#include "tst_epgprogram.moc"
} // namespace tst_epgprogram
