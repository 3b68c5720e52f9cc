// JSON string literals: escapes and UTF-8, wherever in a text a character
// needing them stands (plain runs are copied in blocks).
#include "core/jsonwriter.h"
#include "support/testmain.h"

#include <QTest>
#include <limits>

// Its own namespace: the files of a test folder compile together.
namespace tst_jsonwriter {

using namespace Qt::StringLiterals;
using zelvo::JsonWriter;

class JsonWriterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void escapesAtEveryPlace_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("quote") << u"\""_s << QByteArray("\\\"");
        QTest::newRow("backslash") << u"\\"_s << QByteArray("\\\\");
        QTest::newRow("line feed") << u"\n"_s << QByteArray("\\n");
        QTest::newRow("tab") << u"\t"_s << QByteArray("\\t");
        QTest::newRow("control") << QString(QChar(0x01)) << QByteArray("\\u0001");
        QTest::newRow("unit separator") << QString(QChar(0x1f)) << QByteArray("\\u001f");
        QTest::newRow("delete") << QString(QChar(0x7f)) << QByteArray("\x7f");
        QTest::newRow("two bytes") << u"é"_s << QByteArray("\xc3\xa9");
        QTest::newRow("three bytes") << u"€"_s << QByteArray("\xe2\x82\xac");
        QTest::newRow("last unit") << QString(QChar(0xffff)) << QByteArray("\xef\xbf\xbf");
        QTest::newRow("pair") << u"😀"_s << QByteArray("\xf0\x9f\x98\x80");
        QTest::newRow("lone high") << QString(QChar(0xd83d)) << QByteArray("\xef\xbf\xbd");
        QTest::newRow("lone low") << QString(QChar(0xde00)) << QByteArray("\xef\xbf\xbd");
    }

    void escapesAtEveryPlace()
    {
        QFETCH(QString, unit);
        QFETCH(QByteArray, written);
        const QByteArray plain = "abcdefghijklmnopqrstuvwxyz ~!#}";
        for (qsizetype length = 0; length <= 20; ++length) {
            for (qsizetype at = 0; at <= length; ++at) {
                QString text = QString::fromLatin1(plain.left(length));
                text.insert(at, unit);
                QByteArray out = "x";
                JsonWriter::appendString(out, text);
                const QByteArray expected = "x\"" + plain.left(at) + written + plain.mid(at, length - at) + '"';
                QVERIFY2(out == expected, qPrintable(u"length %1, at %2: %3"_s.arg(length).arg(at).arg(
                                              QString::fromLatin1(out.toPercentEncoding()))));
                // The same text as UTF-8 is the same literal as its decoding
                // (a lone surrogate has no UTF-8 form of its own).
                const QByteArray utf8 = text.toUtf8();
                QByteArray fromUtf8 = "x";
                JsonWriter::appendString(fromUtf8, QUtf8StringView(utf8));
                QByteArray decoded = "x";
                JsonWriter::appendString(decoded, QString::fromUtf8(utf8));
                QVERIFY2(fromUtf8 == decoded, qPrintable(u"UTF-8, length %1, at %2: %3"_s.arg(length).arg(at).arg(
                                                  QString::fromLatin1(fromUtf8.toPercentEncoding()))));
            }
        }
    }

    // Bytes that are not UTF-8 come out as what decoding them gives.
    void malformedUtf8AsItsDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("lone continuation") << QByteArray("\x80");
        QTest::newRow("cut two bytes") << QByteArray("\xc3");
        QTest::newRow("cut three bytes") << QByteArray("\xe2\x82");
        QTest::newRow("cut four bytes") << QByteArray("\xf0\x9f\x98");
        QTest::newRow("overlong two") << QByteArray("\xc0\x80");
        QTest::newRow("overlong three") << QByteArray("\xe0\x80\x80");
        QTest::newRow("overlong four") << QByteArray("\xf0\x80\x80\x80");
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80");
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
        QTest::newRow("no such lead") << QByteArray("\xf8\x88\x80\x80\x80");
        QTest::newRow("byte ff") << QByteArray("\xff");
    }

    void malformedUtf8AsItsDecoding()
    {
        QFETCH(QByteArray, bytes);
        const QByteArray plain = "abcdefghijklmnopq\"rstuvwxyz";
        for (qsizetype at = 0; at <= plain.size(); ++at) {
            QByteArray text = plain;
            text.insert(at, bytes);
            QByteArray out = "x";
            JsonWriter::appendString(out, QUtf8StringView(text));
            QByteArray expected = "x";
            JsonWriter::appendString(expected, QString::fromUtf8(text));
            QVERIFY2(out == expected, qPrintable(u"at %1: %2"_s.arg(at).arg(QString::fromLatin1(out.toPercentEncoding()))));
        }
    }

    void plainTextStaysAsItIs()
    {
        QByteArray all;
        for (char c = 0x20; c < 0x7f; ++c) {
            if (c != '"' && c != '\\')
                all += c;
        }
        QByteArray out;
        JsonWriter::appendString(out, QString::fromLatin1(all));
        QCOMPARE(out, '"' + all + '"');
        out.clear();
        JsonWriter::appendString(out, QString());
        QCOMPARE(out, QByteArray("\"\""));
    }

    void writesNumbersAndNames()
    {
        JsonWriter out;
        out.beginObject();
        out.key(std::numeric_limits<qint64>::min());
        out.value(std::numeric_limits<qint64>::max());
        out.key(qint64(0));
        out.beginArray();
        out.value(qint64(-7));
        out.value(nullptr);
        out.value(QLatin1StringView("mkv"));
        out.value(QLatin1StringView("a\"b"));
        out.endArray();
        out.key(QLatin1StringView("name"));
        out.value(QLatin1StringView(""));
        out.endObject();
        const QByteArray expected = "{\"-9223372036854775808\":9223372036854775807,"
                                    "\"0\":[-7,null,\"mkv\",\"a\\\"b\"],\"name\":\"\"}";
        QCOMPARE(out.buffer(), expected);
    }
};

ZELVO_TEST_GUILESS_MAIN(JsonWriterTest)

#include "tst_jsonwriter.moc"
} // namespace tst_jsonwriter
