// Playlists read line by line into entries, guide addresses and DRM counts.
#include "data/m3u/m3ufile.h"
#include "data/m3u/m3uparser.h"
#include "data/m3u/m3ureaderror.h"
#include "support/testmain.h"

#include <QTemporaryDir>
#include <QTest>

// Its own namespace: the files of a test folder compile together.
namespace tst_m3uparser {

using namespace Qt::StringLiterals;
using namespace zelvo;

namespace {

// One line per entry: name, <url>, duration, then each present field.
QString dump(const M3uEntry &e)
{
    QStringList parts{e.name, u'<' + e.url + u'>', QString::number(e.duration)};
    const auto text = [&parts](const char *label, const std::optional<QString> &value) {
        if (value)
            parts << QString::fromLatin1(label) + u'=' + *value;
    };
    const auto map = [&parts](const char *label, const std::optional<QMap<QString, QString>> &value) {
        if (!value)
            return;
        QStringList pairs;
        for (auto it = value->cbegin(); it != value->cend(); ++it)
            pairs << it.key() + u'=' + it.value();
        parts << QString::fromLatin1(label) + u'{' + pairs.join(u',') + u'}';
    };
    text("tvgId", e.tvgId);
    text("tvgName", e.tvgName);
    text("logo", e.logo);
    text("group", e.group);
    text("chno", e.channelNumber);
    text("type", e.type);
    map("catchup", e.catchup);
    map("headers", e.headers);
    return parts.join(u' ');
}

QStringList dumpAll(const M3uPlaylist &playlist)
{
    QStringList out;
    for (const M3uEntry &e : playlist.entries)
        out << dump(e);
    return out;
}

M3uPlaylist parseText(const QString &text)
{
    M3uParser parser;
    for (const QStringView line : QStringView(text).split(u'\n'))
        parser.addLine(line);
    return parser.finish();
}

// A device that hands out its bytes a few at a time, so that line breaks
// and UTF-8 sequences fall across reads; it can fail after some bytes.
class TrickleDevice : public QIODevice {
public:
    TrickleDevice(QByteArray data, qint64 step, qint64 failAt = -1)
        : _data(std::move(data)), _step(step), _failAt(failAt)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        if (_failAt >= 0 && _pos >= _failAt) {
            setErrorString(u"device gone"_s);
            return -1;
        }
        const qint64 n = qMin(qMin(max, _step), qint64(_data.size()) - _pos);
        memcpy(out, _data.constData() + _pos, size_t(n));
        _pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray _data;
    qint64 _step;
    qint64 _failAt;
    qint64 _pos = 0;
};

} // namespace

class M3uParserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesLines_data()
    {
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("guides");
        QTest::addColumn<qint64>("drm");

        QTest::newRow("byte-order mark on the first line")
            << u"\uFEFF#EXTM3U url-tvg=\"http://g/e.xml\"\n#EXTINF:5,A\nhttp://h/a"_s
            << QStringList{u"A <http://h/a> 5"_s} << QStringList{u"http://g/e.xml"_s} << qint64(0);
        QTest::newRow("byte-order mark on a later line")
            << u"#EXTM3U\n\uFEFF#EXTINF:-1,A\nhttp://h/news.ts"_s
            << QStringList{u"news <http://h/news.ts> -1"_s} << QStringList{} << qint64(0);
        QTest::newRow("lower-case directive")
            << u"#extinf:-1 tvg-id=a.b,Name\nhttp://h/1"_s
            << QStringList{u"Name <http://h/1> -1 tvgId=a.b"_s} << QStringList{} << qint64(0);
        // U+0131 upper-cases to an ASCII I, as in any letter case.
        QTest::newRow("dotless i in a directive")
            << u"#EXT\u0131nf:-1,Name\nhttp://h/1"_s
            << QStringList{u"Name <http://h/1> -1"_s} << QStringList{} << qint64(0);
        QTest::newRow("comma inside quotes")
            << u"#EXTINF:-1 group-title=\"News, Sport\" tvg-name=\"N\",Channel, One \nhttp://h/1"_s
            << QStringList{u"Channel, One <http://h/1> -1 tvgName=N group=News, Sport"_s}
            << QStringList{} << qint64(0);
        QTest::newRow("names without a comma")
            << u"#EXTINF:-1 tvg-name=\"Kanal D\"\nhttp://h/1\n"
               u"#EXTINF:-1 tvg-id=x\nhttp://h/live/Channel%20One.m3u8\n"
               u"#EXTINF:-1,\nhttp://host/"_s
            << QStringList{u"Kanal D <http://h/1> -1 tvgName=Kanal D"_s,
                           u"Channel One <http://h/live/Channel%20One.m3u8> -1 tvgId=x"_s,
                           u"host <http://host/> -1"_s}
            << QStringList{} << qint64(0);
        QTest::newRow("bare links")
            << u"http://h/live/news.ts\nhttp://h/a/.hidden\n/media/Old%20Film.mkv?x=1\n"
               u"rtmp://h/app/\nudp://@239.1.1.1:1234\nhttp://h:port/x.ts"_s
            << QStringList{u"news <http://h/live/news.ts> -1"_s, u".hidden <http://h/a/.hidden> -1"_s,
                           u"Old Film </media/Old%20Film.mkv?x=1> -1"_s, u"app <rtmp://h/app/> -1"_s,
                           u"239.1.1.1 <udp://@239.1.1.1:1234> -1"_s,
                           u"http://h:port/x.ts <http://h:port/x.ts> -1"_s}
            << QStringList{} << qint64(0);
        QTest::newRow("second #EXTINF counts")
            << u"#EXTINF:-1 tvg-id=a,First\n#EXTINF:3 tvg-logo=l,Second\nhttp://h/1"_s
            << QStringList{u"Second <http://h/1> 3 logo=l"_s} << QStringList{} << qint64(0);
        QTest::newRow("#EXTGRP for the next link only")
            << u"#EXTGRP:Films\n#EXTINF:-1,A\nhttp://h/a\n#EXTINF:-1,B\nhttp://h/b\n"
               u"#EXTGRP:Old\n#EXTINF:-1 group-title=Own,C\nhttp://h/c\n"
               u"#EXTGRP:Kids\n#EXTGRP:  \nhttp://h/d.ts"_s
            << QStringList{u"A <http://h/a> -1 group=Films"_s, u"B <http://h/b> -1"_s,
                           u"C <http://h/c> -1 group=Own"_s, u"d <http://h/d.ts> -1 group=Kids"_s}
            << QStringList{} << qint64(0);
        QTest::newRow("DRM drops the next link only")
            << u"#KODIPROP:inputstream.adaptive.manifest_type=mpd\n#EXTINF:-1,Open\nhttp://h/o.mpd\n"
               u"#KODIPROP:inputstream.adaptive.license_type=com.widevine.alpha\n"
               u"#EXTINF:-1,Locked\nhttp://h/l.mpd\n#EXTINF:-1,Next\nhttp://h/n.mpd\n"
               u"#kodiprop:inputstream.adaptive.License_Key=abc\nhttp://h/k.mpd\nhttp://h/after.mpd"_s
            << QStringList{u"Open <http://h/o.mpd> -1"_s, u"Next <http://h/n.mpd> -1"_s,
                           u"after <http://h/after.mpd> -1"_s}
            << QStringList{} << qint64(2);
        QTest::newRow("relative, HTML and junk lines keep pending items")
            << u"#EXTINF:-1 tvg-id=x,A\n#EXTGRP:G\nstream.ts\n<html>\njunk words\n# comment\n"
               u"\n   \nhttp://h/a"_s
            << QStringList{u"A <http://h/a> -1 tvgId=x group=G"_s} << QStringList{} << qint64(0);
        QTest::newRow("option and pipe headers")
            << u"#EXTVLCOPT:http-user-agent=A\n#EXTVLCOPT: HTTP-Referrer = http://r/ \n"
               u"#extvlcopt:network-caching=1000\n#EXTVLCOPT:http-origin\n#EXTVLCOPT:http-cookie=\n"
               u"#EXTINF:-1,S\nhttp://h/s|User-Agent=B&Cookie=c%3D1\nhttp://h/t"_s
            << QStringList{u"S <http://h/s> -1 headers{Cookie=c=1,Referer=http://r/,User-Agent=B}"_s,
                           u"t <http://h/t> -1"_s}
            << QStringList{} << qint64(0);
        QTest::newRow("guide addresses add up")
            << u"#EXTM3U url-tvg=\"http://g/1.xml, http://g/2.xml\"\n"
               u"#EXTM3U x-tvg-url=http://g/2.xml tvg-url='http://g/3.xml,' url-logo=\"http://l/\""_s
            << QStringList{}
            << QStringList{u"http://g/1.xml"_s, u"http://g/2.xml"_s, u"http://g/3.xml"_s} << qint64(0);
        QTest::newRow("empty values are not written")
            << u"#EXTINF:-1 tvg-logo=\"http://l/a.png\" logo=\"\" tvg-name=\"\" tvg-id=\" \",Name\nhttp://h/1"_s
            << QStringList{u"Name <http://h/1> -1 logo=http://l/a.png"_s} << QStringList{} << qint64(0);
        QTest::newRow("attribute forms, last value wins")
            << u"#EXTINF:-1 tvg-chno=\"5\" channel-number=7 word tvg-type=MOVIE logo = 'http://l/b.png' "
               u"CATCHUP=\"default\" catchup-days=7 timeshift=3 tvg-rec=2 other=1 tvg-id=\" Ab \",Film\n"
               u"http://h/1"_s
            << QStringList{u"Film <http://h/1> -1 tvgId=Ab logo=http://l/b.png chno=7 type=movie "
                           u"catchup{catchup=default,catchup-days=7,timeshift=3,tvg-rec=2}"_s}
            << QStringList{} << qint64(0);
        QTest::newRow("durations")
            << u"#EXTINF:10.5,A\nhttp://h/a\n#EXTINF:  30 tvg-id=x,B\nhttp://h/b\n"
               u"#EXTINF:abc,C\nhttp://h/c\n#EXTINF:7.,D\nhttp://h/d"_s
            << QStringList{u"A <http://h/a> 10.5"_s, u"B <http://h/b> 30 tvgId=x"_s,
                           u"C <http://h/c> -1"_s, u"D <http://h/d> 7"_s}
            << QStringList{} << qint64(0);
    }

    void parsesLines()
    {
        QFETCH(QString, playlist);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, guides);
        QFETCH(qint64, drm);

        const M3uPlaylist parsed = parseText(playlist);
        QCOMPARE(dumpAll(parsed), entries);
        QCOMPARE(parsed.guideUrls, guides);
        QCOMPARE(parsed.drmSkipped, drm);
    }

    // Line ends of every kind, a byte-order mark (only the first one is
    // dropped), pipe headers, blank and junk lines, a malformed byte and no
    // line break at the end.
    void readsPlaylistFile()
    {
        const QByteArray bytes = "\xEF\xBB\xBF#EXTM3U x-tvg-url=\"http://g/e.xml\"\r\n\r\n   \r\n"
                                 "#EXTINF:-1 tvg-id=\"trt1.tr\" group-title=\"Ulusal\",TRT 1 HD\r\n"
                                 "http://h/live/1.ts|User-Agent=Zelvo%2F1&Referer=http://r/\r\n"
                                 "not a link\r\n"
                                 "\xEF\xBB\xBF#EXTINF:-1,Hidden\r\nhttp://h/live/news.ts\r\n"
                                 "#EXTINF:-1,Bozuk \xFF Kanal\rhttp://h/live/2.ts\n"
                                 "#EXTINF:-1,\xC3\x87ocuk\r\n\r\nhttp://h/live/3.ts";
        QTemporaryDir dir;
        QFile file(dir.filePath(u"list.m3u"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const M3uPlaylist parsed = parseM3uFile(file.fileName());
        QCOMPARE(parsed.guideUrls, QStringList{u"http://g/e.xml"_s});
        QCOMPARE(dumpAll(parsed),
                 (QStringList{u"TRT 1 HD <http://h/live/1.ts> -1 tvgId=trt1.tr group=Ulusal "
                              u"headers{Referer=http://r/,User-Agent=Zelvo/1}"_s,
                              u"news <http://h/live/news.ts> -1"_s,
                              u"Bozuk \uFFFD Kanal <http://h/live/2.ts> -1"_s,
                              u"Çocuk <http://h/live/3.ts> -1"_s}));
    }

    // A large playlist read in small pieces: counts reported at each
    // multiple of 2000, nothing lost or garbled where pieces meet.
    void streamsLargePlaylist()
    {
        constexpr int count = 4500;
        QByteArray bytes = "#EXTM3U\r\n";
        QStringList names;
        for (int i = 0; i < count; ++i) {
            const QString name = u"Kanal ğüşçö %1 ✓"_s.arg(i);
            names << name;
            bytes += "#EXTINF:-1 tvg-logo=\"http://l/" + QByteArray::number(i) + ".png\","
                     + name.toUtf8() + "\r\nhttp://h/" + QByteArray::number(i) + (i % 3 ? "\r\n" : "\r");
        }
        // An odd step puts every kind of break between two reads somewhere.
        TrickleDevice device(bytes, 4093);
        QList<qint64> reported;
        const M3uPlaylist parsed = parseM3u(device, [&reported](qint64 n) { reported << n; });

        QCOMPARE(reported, (QList<qint64>{2000, 4000}));
        QCOMPARE(parsed.entries.size(), count);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(parsed.entries[i].name, names[i]);
            QCOMPARE(parsed.entries[i].url, u"http://h/%1"_s.arg(i));
        }
    }

    // Group titles repeat: each entry keeps its own, from the #EXTINF line
    // or #EXTGRP, whatever the titles before it and across batches.
    void keepsGroupTitlesAcrossBatches()
    {
        const QStringList titles{u"Haber"_s, u"Haberler"_s, u"Spor | TR"_s, u"Çocuk"_s};
        const int count = int(2 * kM3uBatchSize + 5);
        QString text = u"#EXTM3U\n"_s;
        QList<std::optional<QString>> groups;
        for (int i = 0; i < count; ++i) {
            std::optional<QString> group;
            if (i % 7 == 3) {
                text += u"#EXTINF:-1,N%1\n"_s.arg(i);
            } else if (i % 5 == 1) {
                group = titles[(i / 5) % titles.size()];
                text += u"#EXTINF:-1,N%1\n#EXTGRP:%2\n"_s.arg(i).arg(*group);
            } else {
                group = titles[(i * 3 + i / 11) % titles.size()];
                text += u"#EXTINF:-1 group-title=\"%2\",N%1\n"_s.arg(i).arg(*group);
            }
            groups << group;
            text += u"http://h/%1\n"_s.arg(i);
        }
        const M3uPlaylist parsed = parseText(text);
        QCOMPARE(parsed.entries.size(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(parsed.entries[i].group, groups[i]);
    }

    // Texts longer than most are kept whole, beside short ones in the
    // same batch: a long name, a logo whose UTF-8 is longer than most
    // though its characters are not, texts in and out of ASCII.
    void keepsVeryLongTexts()
    {
        const QString longName = QString(70000, u'ş');
        const QString longLogo = u"http://l/"_s + QString(40000, u'ğ');
        const QString text = u"#EXTINF:-1 tvg-id=\"a\" tvg-logo=\"%1\" group-title=\"G\",A\nhttp://h/1\n"
                             u"#EXTINF:-1 tvg-name=\"%2\",%2\nhttp://h/2\n"
                             u"#EXTINF:-1 tvg-id=\"Dünya.tr\" tvg-name=\"B\" tvg-logo=\"http://l/ş.png\" "
                             u"group-title=\"G\",B\nhttp://h/3\n"_s
                                 .arg(longLogo, longName);
        QCOMPARE(dumpAll(parseText(text)),
                 (QStringList{u"A <http://h/1> -1 tvgId=a logo="_s + longLogo + u" group=G"_s,
                              longName + u" <http://h/2> -1 tvgName="_s + longName,
                              u"B <http://h/3> -1 tvgId=Dünya.tr tvgName=B logo=http://l/ş.png group=G"_s}));
    }

    void failsWhenFileCannotBeRead()
    {
        QTemporaryDir dir;
        try {
            parseM3uFile(dir.filePath(u"missing.m3u"_s));
            QFAIL("a missing file parsed");
        } catch (const M3uReadError &error) {
            QVERIFY2(QByteArray(error.what()).contains("missing.m3u"), error.what());
        }

        TrickleDevice broken("#EXTM3U\nhttp://h/1\nhttp://h/2\n", 5, 10);
        QVERIFY_THROWS_EXCEPTION(M3uReadError, parseM3u(broken));
    }

    void looksLikeM3u_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("expected");
        QTest::newRow("html page") << u"<html><body>#EXTM3U</body></html>"_s << false;
        QTest::newRow("mark, blanks, header") << u"\uFEFF  #EXTM3U\nhttp://h/1"_s << true;
        QTest::newRow("header in lower case, exactly") << u"#extm3u"_s << true;
        QTest::newRow("too short for a header") << u"#EXTM3"_s << false;
        QTest::newRow("#extinf on the third line") << u"junk\nmore\n  #extinf:-1,A\nhttp://h/1"_s << true;
        QTest::newRow("#EXTINF after a carriage return") << u"junk\r\t#EXTINF:-1,A"_s << true;
        QTest::newRow("#EXTINF inside a line") << u"see #EXTINF:-1,A"_s << false;
        QTest::newRow("neither directive") << u"hello\nworld\n"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void looksLikeM3u()
    {
        QFETCH(QString, body);
        QFETCH(bool, expected);
        QCOMPARE(zelvo::looksLikeM3u(body), expected);
    }
};

ZELVO_TEST_GUILESS_MAIN(M3uParserTest)

#include "tst_m3uparser.moc"
} // namespace tst_m3uparser
