// Subtitle text decoding: the code-page tables against the system's iconv,
// byte-order marks and UTF-8 first, the code-page guess, the repair test of
// lines read as Latin-1, and the labels of the encoding lists.
#include "l10n/applocalizations.h"
#include "player/subtitles/subtitleencoding.h"
#include "support/testmain.h"

#include <QLocale>
#include <QTest>

#include <iconv.h>

// Its own namespace: the files of a test folder compile together.
namespace tst_subtitleencoding {

using namespace zelvo;

namespace {

// bytes converted by iconv from one encoding to another; none when iconv
// knows either name not or cannot convert every byte.
std::optional<QByteArray> iconvert(const QByteArray &bytes, const char *from, const char *to)
{
    // iconv_open takes the target encoding first and the source second, the reverse of this
    // function's parameters.
    iconv_t cd = iconv_open(to, from);
    // Failure is the value -1 cast to iconv_t, not a null pointer.
    if (cd == iconv_t(-1))
        return std::nullopt;
    // iconv wants a pointer to non-const input, so it works on a copy.
    QByteArray in = bytes;
    // A code page byte can grow to three bytes in UTF-8, as € does, so four times the input leaves
    // room; the 16 extra bytes cover very short input. One byte gets a buffer of 20.
    QByteArray out(bytes.size() * 4 + 16, Qt::Uninitialized);
    char *inp = in.data();
    char *outp = out.data();
    size_t inLeft = size_t(in.size());
    size_t outLeft = size_t(out.size());
    // iconv moves both pointers forward and lowers both counters as it goes; the counters are what
    // the checks below rely on.
    const size_t done = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // A call without input writes out what the converter still holds. The cp1255 decoder, for one,
    // keeps back a letter that a following vowel point could combine with, so a lone byte would
    // otherwise give no output. After a failed conversion the error is simply carried on.
    const size_t flushed = done == size_t(-1) ? done : iconv(cd, nullptr, nullptr, &outp, &outLeft);
    // Closed before the results are judged, so the failing return releases the descriptor as well.
    iconv_close(cd);
    if (done == size_t(-1) || flushed == size_t(-1) || inLeft != 0)
        return std::nullopt;
    // Cuts off the unused end: with a buffer of 20 and 18 bytes left, 2 bytes remain.
    out.resize(out.size() - qsizetype(outLeft));
    return out;
}

QByteArray iconvName(const QString &id)
{
    // The ids differ from the names given to iconv only in case, "koi8-r" becoming "KOI8-R", so no
    // table of names is needed.
    return id.toUpper().toLatin1();
}

QByteArray encoded(const QString &text, const QString &id)
{
    // A failed conversion comes back as an empty array, so callers check for that before they use
    // the bytes. The temporary name lives until the end of the full expression, long enough for
    // the call.
    return iconvert(text.toUtf8(), "UTF-8", iconvName(id).constData()).value_or(QByteArray());
}

} // namespace

// Samples are written as Unicode text and turned into code page bytes by iconv, so the decoder is
// measured against an independent implementation. Optional values travel through the data tables
// as empty strings and are turned back into none in the slots.
class SubtitleEncodingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codepageAgainstIconv_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("sample");
        QTest::newRow("cp1254") << "cp1254" << u"Şu ağacı gördün mü? İğne ıslak."_qs;
        QTest::newRow("iso-8859-9") << "iso-8859-9" << u"Şu ağacı gördün mü? İğne ıslak."_qs;
        // The curly quotes, the dash, the euro sign and the ellipsis lie in 0x80 to 0x9F, where
        // cp1252 departs from iso-8859-1; the sample of the latter therefore leaves them out.
        QTest::newRow("cp1252") << "cp1252" << u"Café déjà vu — “quotes” cost €5…"_qs;
        QTest::newRow("iso-8859-1") << "iso-8859-1" << u"Café déjà vu, naïve façade ¿qué?"_qs;
        QTest::newRow("iso-8859-15") << "iso-8859-15" << u"Le cœur coûte 5 € à Ÿvette"_qs;
        QTest::newRow("cp1250") << "cp1250" << u"Zażółć gęślą jaźń – Ťažký"_qs;
        QTest::newRow("iso-8859-2") << "iso-8859-2" << u"Zażółć gęślą jaźń, Ťažký"_qs;
        QTest::newRow("cp1251") << "cp1251" << u"Съешь же ещё этих мягких французских булок"_qs;
        QTest::newRow("koi8-r") << "koi8-r" << u"Съешь же ещё этих мягких французских булок"_qs;
        QTest::newRow("cp1253") << "cp1253" << u"Καλημέρα κόσμε, Ά"_qs;
        QTest::newRow("iso-8859-7") << "iso-8859-7" << u"Καλημέρα κόσμε"_qs;
        QTest::newRow("cp1255") << "cp1255" << u"שלום עולם ₪"_qs;
        QTest::newRow("cp1256") << "cp1256" << u"مرحبا بالعالم"_qs;
    }
    void codepageAgainstIconv()
    {
        QFETCH(QString, id);
        QFETCH(QString, sample);
        QVERIFY(isLegacyCodepage(id));
        const QByteArray bytes = encoded(sample, id);
        // An iconv that lacks the code page, or a sample letter the page lacks, is reported here
        // and not as a decoding mismatch.
        QVERIFY2(!bytes.isEmpty(), "iconv cannot write the sample");
        QCOMPARE(decodeCodepage(bytes, id), sample);
        // Every byte of the upper half as iconv reads it; U+FFFD where the
        // code page defines nothing.
        for (int b = 0x80; b <= 0xFF; ++b) {
            const QByteArray one(1, char(b));
            const std::optional<QByteArray> utf8 = iconvert(one, iconvName(id).constData(), "UTF-8");
            const QString expected = utf8 ? QString::fromUtf8(*utf8) : QString(QChar(0xFFFD));
            // Compared by hand so that the message can name the byte in hexadecimal; QFAIL leaves
            // the slot at the first difference.
            if (decodeCodepage(one, id) != expected)
                QFAIL(qPrintable(QStringLiteral("byte %1").arg(b, 2, 16)));
        }
        QCOMPARE(decodeCodepage(QByteArrayLiteral("Plain ASCII\n"), id), QStringLiteral("Plain ASCII\n"));
    }

    void guess_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("hint"); // empty: none
        QTest::addColumn<QString>("expected");
        // Pure ASCII, so its bytes favour no code page and the result depends on the hint alone:
        // none gives cp1252, "pl" cp1250, "tr" and "AZ" cp1254.
        const QString latin = QStringLiteral("This is a plain line of text\nAnd another one");
        const QString russian = u"Съешь же ещё этих мягких французских булок, да выпей чаю"_qs;
        QTest::newRow("Turkish ş ğ") << encoded(u"Bu ağaç çok güzel, şimdi gel"_qs, "cp1254") << "" << "cp1254";
        QTest::newRow("Polish ł ą") << encoded(u"Zażółć gęślą jaźń, był tam"_qs, "cp1250") << "" << "cp1250";
        QTest::newRow("Polish hint") << encoded(latin, "cp1252") << "pl" << "cp1250";
        // The same sentence has to be told apart without a hint. Apart from ё, lower-case letters
        // are 0xE0 to 0xFF in cp1251 but 0xC0 to 0xDF in KOI8-R.
        QTest::newRow("Russian cp1251") << encoded(russian, "cp1251") << "" << "cp1251";
        QTest::newRow("Russian KOI8-R") << encoded(russian, "koi8-r") << "" << "koi8-r";
        QTest::newRow("Greek, hint EL") << encoded(u"Καλημέρα κόσμε, τι κάνεις"_qs, "cp1253") << "EL" << "cp1253";
        QTest::newRow("Hebrew hint") << encoded(u"שלום עולם"_qs, "cp1255") << "he" << "cp1255";
        QTest::newRow("Arabic hint") << encoded(u"مرحبا بالعالم"_qs, "cp1256") << "fa" << "cp1256";
        QTest::newRow("plain Latin") << encoded(latin, "cp1252") << "" << "cp1252";
        QTest::newRow("plain Latin, tr") << encoded(latin, "cp1252") << "tr" << "cp1254";
        QTest::newRow("plain Latin, AZ") << encoded(latin, "cp1252") << "AZ" << "cp1254";
    }
    void guess()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, hint);
        QFETCH(QString, expected);
        // Stops a failed iconv conversion from being judged as if it were a sample.
        QVERIFY(!bytes.isEmpty());
        QCOMPARE(guessCodepage(bytes, hint.isEmpty() ? std::nullopt : std::optional<QString>(hint)), expected);
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoding");
        // The mark outranks the chosen cp1254, so 0xFE becomes U+FFFD and not ş. The literal is
        // split because a hex escape would swallow the a and b that follow as further digits.
        QTest::newRow("UTF-8 mark, then invalid")
            << QByteArray("\xEF\xBB\xBF" "a\xFE" "b") << "cp1254" << u"a\uFFFDb"_qs << "utf-8";
        // The length is given because the literal contains a zero byte, at which the array would
        // otherwise end. After the mark, 41 00 is A and 5F 01 is ş; the seventh byte is half a
        // unit and yields nothing.
        QTest::newRow("UTF-16 LE, odd byte ignored")
            << QByteArray("\xFF\xFE" "A\x00\x5F\x01" "x", 7) << "auto" << u"Aş"_qs << "utf-16";
        QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\x01\x5F", 4) << "auto" << u"ş"_qs << "utf-16";
        QTest::newRow("only the UTF-16 mark") << QByteArray("\xFF\xFE") << "auto" << QString() << "utf-16";
        // Text that is valid UTF-8 is taken as such even against a chosen code page.
        QTest::newRow("valid UTF-8, cp1254 chosen") << QByteArray("ağaç") << "cp1254" << u"ağaç"_qs << "utf-8";
        // The same two bytes run through this row and the next two: 0xFE is replaced under utf-8,
        // ю under cp1251, and ş when the code page is guessed.
        QTest::newRow("utf-8 chosen replaces") << QByteArray("a\xFE") << "utf-8" << u"a\uFFFD"_qs << "utf-8";
        QTest::newRow("chosen code page") << QByteArray("a\xFE") << "cp1251" << u"aю"_qs << "cp1251";
        QTest::newRow("guessed") << QByteArray("a\xFE") << "auto" << u"aş"_qs << "cp1254";
        // C0 AF would be a two-byte form of the slash, which UTF-8 forbids. A lenient check would
        // accept it and never reach cp1252.
        QTest::newRow("overlong UTF-8 is no UTF-8") << QByteArray("\xC0\xAF") << "cp1252" << u"À¯"_qs << "cp1252";
        QTest::newRow("empty") << QByteArray() << "auto" << QString() << "utf-8";
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, chosen);
        QFETCH(QString, text);
        QFETCH(QString, encoding);
        const DecodedSubtitle decoded = decodeSubtitle(bytes, chosen, std::nullopt);
        QCOMPARE(decoded.text, text);
        QCOMPARE(decoded.encoding, encoding);
    }

    void misdecoded_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("expected");
        QTest::newRow("cp1254 ş read as Latin-1") << u"ÞimdÝ gel, aðaç"_qs << true << true;
        QTest::newRow("plain French") << u"Café déjà vu"_qs << true << false;
        // Ý is İ in cp1254 but also a letter in its own right, so it is evidence only when
        // automatic is false; the next row has the same line with the opposite result.
        QTest::newRow("Ý only counts when chosen") << u"Ýyi"_qs << false << true;
        QTest::newRow("Ý alone, automatic") << u"Ýyi"_qs << true << false;
        // The line is read from the left and the first telling character settles it: ş means it
        // was decoded properly, while the control character U+0085, first in the next row, means
        // it was not.
        QTest::newRow("above 255 first") << u"ş\u0085"_qs << true << false;
        QTest::newRow("C1 before above 255") << u"a\u0085ş"_qs << true << true;
        // Four of the five letters are above 0x7F, too many for ordinary Latin text.
        QTest::newRow("mostly high letters") << u"ÀÁÂÃa"_qs << true << true;
        // × and ÷ sit among the high letters at 0xD7 and 0xF7; counted as letters, they would make
        // three of five and tip the line over.
        QTest::newRow("× and ÷ are no letters") << u"a×÷×b"_qs << true << false;
    }
    void misdecoded()
    {
        QFETCH(QString, line);
        QFETCH(bool, automatic);
        QFETCH(bool, expected);
        QCOMPARE(looksMisdecoded(line, automatic), expected);
    }

    void redecode()
    {
        QCOMPARE(redecodeLine(u"aðaç Þu"_qs, "cp1254"), u"ağaç Şu"_qs);
        // ğ has no Latin-1 byte, so the line cannot be turned back into bytes and is returned
        // whole, Þ included.
        QCOMPARE(redecodeLine(u"ağaç Þ"_qs, "cp1254"), u"ağaç Þ"_qs);
        // Only legacy code pages re-read a line; utf-8 leaves it alone.
        QCOMPARE(redecodeLine(u"aðaç"_qs, "utf-8"), u"aðaç"_qs);
    }

    void entries()
    {
        const QList<SubtitleEncoding> &all = SubtitleEncoding::all();
        // The 13 legacy entries match the rows of codepageAgainstIconv_data, so a new code page
        // needs a row there and both counts raised.
        QCOMPARE(all.size(), 15);
        QCOMPARE(all.first().id, QStringLiteral("auto"));
        int legacy = 0;
        for (const SubtitleEncoding &entry : all)
            legacy += isLegacyCodepage(entry.id);
        QCOMPARE(legacy, 13);
        QCOMPARE(subtitleEncodingById("koi8-r").region, SubtitleRegion::russian);
        // An unknown id falls back to the automatic entry here, whereas subtitleEncodingLabel
        // gives an empty label for one.
        QCOMPARE(subtitleEncodingById("nonsense").id, QStringLiteral("auto"));
    }

    void labels_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("resolved"); // empty: none
        QTest::addColumn<QString>("label");
        QTest::newRow("auto resolved") << "en" << "auto" << "cp1251" << "Automatic (Windows-1251)";
        QTest::newRow("auto resolved, Turkish") << "tr" << "auto" << "cp1254" << "Otomatik (Windows-1254)";
        // utf-16 can be the result of decoding but has no name to show in the brackets, so the
        // plain label stays.
        QTest::newRow("auto resolved to utf-16") << "en" << "auto" << "utf-16" << "Automatic";
        QTest::newRow("auto") << "tr" << "auto" << "" << "Otomatik";
        QTest::newRow("koi8-r") << "en" << "koi8-r" << "" << "KOI8-R (Russian)";
        QTest::newRow("koi8-r, Turkish") << "tr" << "koi8-r" << "" << "KOI8-R (Rusça)";
        QTest::newRow("utf-8") << "en" << "utf-8" << "" << "UTF-8 (Unicode)";
        QTest::newRow("utf-8, Turkish") << "tr" << "utf-8" << "" << "UTF-8 (Unicode)";
        QTest::newRow("cp1255, Turkish") << "tr" << "cp1255" << "" << u"Windows-1255 (İbranice)"_qs;
        QTest::newRow("unknown id") << "en" << "utf-32" << "" << "";
    }
    void labels()
    {
        QFETCH(QString, locale);
        QFETCH(QString, id);
        QFETCH(QString, resolved);
        QFETCH(QString, label);
        const L10nPtr l = lookupAppLocalizations(QLocale(locale));
        QCOMPARE(subtitleEncodingLabel(*l, id, resolved.isEmpty() ? std::nullopt : std::optional<QString>(resolved)),
                 label);
    }
};

ZELVO_TEST_GUILESS_MAIN(SubtitleEncodingTest)

#include "tst_subtitleencoding.moc"
} // namespace tst_subtitleencoding
