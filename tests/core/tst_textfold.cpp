#include "core/textfold.h"
#include "support/testmain.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <QtConcurrent>

#include <limits>

// Its own namespace: the files of a test folder compile together.
namespace tst_textfold {

using namespace zelvo;

class TestTextFold : public QObject {
    Q_OBJECT

private slots:
    void normalizeForSearch_data();
    void normalizeForSearch();
    void foldForSort_data();
    void foldForSort();
    void foldAgreesAcrossThreads();
    void naturalCompare_data();
    void naturalCompare();
    void naturalCompareIsAntisymmetric();
    void extractYear_data();
    void extractYear();
    void fileSafeName_data();
    void fileSafeName();
    void formatBytes_data();
    void formatBytes();
    void links();
    void windowFullscreen();
};

void TestTextFold::normalizeForSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("dotted capital I") << u"İSTANBUL"_qs << u"istanbul"_qs;
    QTest::newRow("turkish letters") << u"ÇAĞRI"_qs << u"cagri"_qs;
    QTest::newRow("tilde n") << u"Ñandú"_qs << u"nandu"_qs;
    QTest::newRow("unmapped capital only lowered") << u"Âşık"_qs << u"âsik"_qs;
    QTest::newRow("other capitals only lowered") << u"ÊÍÅ"_qs << u"êíå"_qs;
    QTest::newRow("punctuation and digits stay") << u"The Show: 2 (HD)!"_qs << u"the show: 2 (hd)!"_qs;
    QTest::newRow("combining accent stays") << u"Ce\u0301"_qs << u"ce\u0301"_qs;
    QTest::newRow("sharp s stays") << u"STRAßE"_qs << u"straße"_qs;
    // Each character is lowered alone: no final-sigma context rule.
    QTest::newRow("greek sigma per character") << u"ΟΔΟΣ"_qs << u"οδοσ"_qs;
    QTest::newRow("surrogate pair lowered") << u"\U00010400x"_qs << u"\U00010428x"_qs;
    QTest::newRow("empty") << QString() << QString();
}

void TestTextFold::normalizeForSearch()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(zelvo::normalizeForSearch(text), expected);
}

void TestTextFold::foldForSort_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("expected");

    QTest::newRow("dot") << int(u'.') << int(u' ');
    QTest::newRow("underscore") << int(u'_') << int(u' ');
    QTest::newRow("ascii capital") << int(u'Q') << int(u'q');
    QTest::newRow("ascii punctuation") << int(u'-') << int(u'-');
    QTest::newRow("À") << int(u'À') << int(u'a');
    QTest::newRow("Â via â") << int(u'Â') << int(u'a');
    QTest::newRow("Ã via ã") << int(u'Ã') << int(u'a');
    QTest::newRow("Å") << int(u'Å') << int(u'a');
    QTest::newRow("æ") << int(u'æ') << int(u'a');
    QTest::newRow("Ç") << int(u'Ç') << int(u'c');
    QTest::newRow("č") << int(u'č') << int(u'c');
    QTest::newRow("Č via č") << int(u'Č') << int(u'c');
    QTest::newRow("İ") << int(u'İ') << int(u'i');
    QTest::newRow("ı") << int(u'ı') << int(u'i');
    QTest::newRow("Ÿ via ÿ") << int(u'Ÿ') << int(u'y');
    QTest::newRow("ß stays") << int(u'ß') << int(u'ß');
    QTest::newRow("þ stays") << int(u'þ') << int(u'þ');
    QTest::newRow("œ stays") << int(u'œ') << int(u'œ');
    QTest::newRow("wide: greek capital") << int(u'Σ') << int(u'σ');
    QTest::newRow("wide: cyrillic capital") << int(u'Ж') << int(u'ж');
    QTest::newRow("wide: no case") << int(u'€') << int(u'€');
    QTest::newRow("surrogate stays") << 0xD801 << 0xD801;
}

void TestTextFold::foldForSort()
{
    QFETCH(int, unit);
    QFETCH(int, expected);
    // Twice: the second answer comes from the caches.
    QCOMPARE(int(zelvo::foldForSort(char16_t(unit))), expected);
    QCOMPARE(int(zelvo::foldForSort(char16_t(unit))), expected);
}

void TestTextFold::foldAgreesAcrossThreads()
{
    auto foldAll = [] {
        QList<char16_t> folds(0x10000);
        for (int u = 0xFFFF; u >= 0; --u)
            folds[u] = zelvo::foldForSort(char16_t(u));
        return folds;
    };
    QList<QFuture<QList<char16_t>>> workers;
    for (int w = 0; w < 4; ++w)
        workers << QtConcurrent::run(foldAll);
    const QList<char16_t> here = foldAll();
    for (auto &worker : workers)
        QCOMPARE(worker.result(), here);
}

void TestTextFold::naturalCompare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");

    QTest::newRow("numbers by value") << u"Episode 2"_qs << u"Episode 10"_qs << -1;
    QTest::newRow("later number decides") << u"S1 E10"_qs << u"S1 E9"_qs << 1;
    QTest::newRow("numbers longer than 64 bits")
        << u"x12345678901234567890123"_qs << u"x12345678901234567890124"_qs << -1;
    QTest::newRow("fewer leading zeros first") << u"a7"_qs << u"a07"_qs << -1;
    QTest::newRow("zero runs") << u"0"_qs << u"00"_qs << -1;
    QTest::newRow("letter beats leading zeros") << u"Item 007a"_qs << u"Item 7b"_qs << -1;
    QTest::newRow("underscore and space: last step") << u"file_b"_qs << u"file b"_qs << 1;
    QTest::newRow("underscore folds to space") << u"file_b"_qs << u"file c"_qs << -1;
    QTest::newRow("dot and underscore: last step") << u"file.b"_qs << u"file_b"_qs << -1;
    QTest::newRow("case: last step") << u"ABC"_qs << u"abc"_qs << -1;
    QTest::newRow("é after e") << u"é"_qs << u"e"_qs << 1;
    QTest::newRow("é with e") << u"éa"_qs << u"eb"_qs << -1;
    QTest::newRow("Çay after cay") << u"Çay"_qs << u"cay"_qs << 1;
    QTest::newRow("Çay before caz") << u"Çay"_qs << u"caz"_qs << -1;
    QTest::newRow("Çay before Dizi") << u"Çay"_qs << u"Dizi"_qs << -1;
    QTest::newRow("Ärger before Zebra") << u"Ärger"_qs << u"Zebra"_qs << -1;
    QTest::newRow("shorter runs out first") << u"Film"_qs << u"Film 2"_qs << -1;
    QTest::newRow("dash before digit") << u"-5"_qs << u"5"_qs << -1;
    QTest::newRow("letter after digit") << u"x"_qs << u"5"_qs << 1;
    QTest::newRow("space before digit") << u"a 1"_qs << u"a1"_qs << -1;
    QTest::newRow("colon after digit") << u"a:1"_qs << u"a1"_qs << 1;
    QTest::newRow("trailing mark: last step") << u"a\u0301"_qs << u"a"_qs << 1;
    QTest::newRow("inner mark skipped") << u"a\u0301b"_qs << u"ac"_qs << -1;
    QTest::newRow("inner mark: last step") << u"a\u0301b"_qs << u"ab"_qs << 1;
    QTest::newRow("equal") << u"Same 01"_qs << u"Same 01"_qs << 0;
    QTest::newRow("both empty") << QString() << QString() << 0;
    QTest::newRow("empty first") << QString() << u"a"_qs << -1;
}

void TestTextFold::naturalCompare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(zelvo::naturalCompare(a, b), expected);
    QCOMPARE(zelvo::naturalCompare(b, a), -expected);
}

void TestTextFold::naturalCompareIsAntisymmetric()
{
    const QStringList texts = {
        QString(), u"a"_qs, u"A"_qs, u"á"_qs, u"a\u0301"_qs, u"\u0301a"_qs,
        u"\u0301\u0302x"_qs, u"\u0302\u0301x"_qs, u"a7"_qs, u"a07"_qs, u"a007b"_qs,
        u"a7c"_qs, u"0"_qs, u"00"_qs, u"file_b"_qs, u"file b"_qs, u"file.b"_qs,
        u"file-b"_qs, u"file1"_qs, u"-5"_qs, u"5"_qs, u"x"_qs, u"Çay"_qs, u"cay"_qs,
        u"İ"_qs, u"ı"_qs, u"i"_qs, u"\U0001F600"_qs, u"\U0001F601"_qs, QString(QChar(0xD800)),
        u"Σ"_qs, u"σ"_qs, u"9"_qs, u"10"_qs, u"010"_qs, u"1 0"_qs, u"1_0"_qs,
    };
    for (const QString &a : texts) {
        for (const QString &b : texts) {
            const int ab = zelvo::naturalCompare(a, b);
            const int ba = zelvo::naturalCompare(b, a);
            QVERIFY2(ab == -ba, qPrintable(u"%1 | %2"_qs.arg(a, b)));
            QVERIFY2((ab == 0) == (a == b), qPrintable(u"%1 | %2"_qs.arg(a, b)));
        }
    }
}

void TestTextFold::extractYear_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("year"); // 0: none

    QTest::newRow("parentheses anywhere") << u"Film (2010) HD"_qs << 2010;
    QTest::newRow("after space at end") << u"Film 1999"_qs << 1999;
    QTest::newRow("after dash") << u"Film-2005"_qs << 2005;
    QTest::newRow("brackets, last year") << u"Film [2039]"_qs << 2039;
    QTest::newRow("trailing white space") << u"Film (1995)  "_qs << 1995;
    QTest::newRow("end wins over parentheses") << u"Film (2001) 1999"_qs << 1999;
    QTest::newRow("no-break space counts") << u"Film\u00A02010"_qs << 2010;
    QTest::newRow("before range") << u"Film 1919"_qs << 0;
    QTest::newRow("after range") << u"Film (2040)"_qs << 0;
    QTest::newRow("at the start") << u"2012 Film"_qs << 0;
    QTest::newRow("no separator") << u"Film2010"_qs << 0;
    QTest::newRow("five digits") << u"Film 20100"_qs << 0;
    QTest::newRow("other script digits") << u"Film ٢٠١٠"_qs << 0;
    QTest::newRow("empty") << QString() << 0;
}

void TestTextFold::extractYear()
{
    QFETCH(QString, title);
    QFETCH(int, year);
    QCOMPARE(zelvo::extractYear(title).value_or(0), year);
}

void TestTextFold::fileSafeName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("slashes and colons") << u"News/Sports: Live"_qs << u"News Sports Live"_qs;
    QTest::newRow("trimmed, runs collapsed") << u"  Show :  Part 2 / 3  "_qs << u"Show Part 2 3"_qs;
    QTest::newRow("every reserved sign") << u"a\\b*c?d\"e<f>g|h"_qs << u"a b c d e f g h"_qs;
    QTest::newRow("control characters") << u"a\u0001b\tc\nd\u001F"_qs << u"a b c d"_qs;
    QTest::newRow("letters kept") << u"Çay Saati (2010)"_qs << u"Çay Saati (2010)"_qs;
    QTest::newRow("only reserved") << u"//::"_qs << QString();
}

void TestTextFold::fileSafeName()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(zelvo::fileSafeName(text), expected);
}

void TestTextFold::formatBytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << qint64(0) << QString();
    QTest::newRow("negative") << qint64(-5) << QString();
    QTest::newRow("one") << qint64(1) << u"1 B"_qs;
    QTest::newRow("512") << qint64(512) << u"512 B"_qs;
    QTest::newRow("1023") << qint64(1023) << u"1023 B"_qs;
    QTest::newRow("1 KiB") << qint64(1024) << u"1.0 KB"_qs;
    QTest::newRow("1.5 KiB") << qint64(1536) << u"1.5 KB"_qs;
    QTest::newRow("half away from zero") << qint64(1280) << u"1.3 KB"_qs;
    QTest::newRow("digits chosen before rounding") << qint64(102349) << u"100.0 KB"_qs;
    QTest::newRow("just below") << qint64(102348) << u"99.9 KB"_qs;
    QTest::newRow("no digit from 100") << qint64(1048575) << u"1024 KB"_qs;
    QTest::newRow("150 MiB") << qint64(157286400) << u"150 MB"_qs;
    QTest::newRow("1 GiB") << (qint64(1) << 30) << u"1.0 GB"_qs;
    QTest::newRow("5 PiB stays in TB") << qint64(5) * (qint64(1) << 50) << u"5120 TB"_qs;
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << u"8388608 TB"_qs;
}

void TestTextFold::formatBytes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(zelvo::formatBytes(bytes), expected);
}

void TestTextFold::links()
{
    QVERIFY(Links::appTerms(u"tr"_qs).endsWith(u"/kullanim-kosullari.html"_qs));
    QVERIFY(Links::appTerms(u"en"_qs).endsWith(u"/terms.html"_qs));
    QVERIFY(Links::appTerms(u"de"_qs).endsWith(u"/terms.html"_qs));
    QVERIFY(Links::privacyFor(u"tr"_qs).endsWith(u"/gizlilik.html"_qs));
    QVERIFY(Links::privacyFor(QString()).endsWith(u"/privacy.html"_qs));
    QCOMPARE(Links::appTerms(u"en"_qs).chopped(11), Links::privacyFor(u"tr"_qs).chopped(14));
    QVERIFY(Links::appTerms(u"en"_qs).startsWith(u"https://"_qs));
}

void TestTextFold::windowFullscreen()
{
    QVERIFY(!isWindowFullscreen(nullptr));
    setWindowFullscreen(nullptr, true); // no window: nothing happens

    QWindow window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!isWindowFullscreen(&window));

    // A normal window as large as the display is not in full screen.
    window.setGeometry(window.screen()->geometry());
    QTRY_COMPARE(window.size(), window.screen()->size());
    QVERIFY(!isWindowFullscreen(&window));

    setWindowFullscreen(&window, true);
    QTRY_VERIFY_WITH_TIMEOUT(isWindowFullscreen(&window), 5000);

    setWindowFullscreen(&window, false);
    QTRY_VERIFY_WITH_TIMEOUT(!isWindowFullscreen(&window), 5000);
}

ZELVO_TEST_MAIN(TestTextFold)

#include "tst_textfold.moc"
} // namespace tst_textfold
