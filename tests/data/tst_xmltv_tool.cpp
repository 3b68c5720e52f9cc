// zelvo-tool xmltv-index: a gzip guide file and a guide address indexed for
// the channels of an M3U account folder.
#include "data/epg/xmltvguide.h"
#include "data/m3u/m3uconvert.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "tools/zelvo-tool/xmltvindex.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <zlib.h>

// Its own namespace: the files of a test folder compile together.
namespace tst_xmltv_tool {

using namespace zelvo;
using namespace zelvo::test;

namespace {

QByteArray gzip(const QByteArray &data)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

QString xmltvTime(int minutesFromNow)
{
    return QDateTime::currentDateTimeUtc().addSecs(minutesFromNow * 60).toString("yyyyMMddHHmmss") + " +0000";
}

QString programme(const QString &channel, int from, int to, const QString &title)
{
    return QStringLiteral("<programme start=\"%1\" stop=\"%2\" channel=\"%3\"><title>%4</title></programme>\n")
        .arg(xmltvTime(from), xmltvTime(to), channel, title);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Runs the command, answering its exit code and what it printed.
int runTool(const QStringList &args, QByteArray *out)
{
    std::FILE *o = std::tmpfile();
    std::FILE *e = std::tmpfile();
    const int code = tool::runXmltvIndex(args, o, e);
    std::rewind(o);
    char buffer[4096];
    out->clear();
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, o))
        out->append(buffer, qsizetype(n));
    std::fclose(o);
    std::fclose(e);
    return code;
}

} // namespace

class TestXmltvTool : public QObject {
    Q_OBJECT

private slots:
    void indexesFileAndAddress();
};

void TestXmltvTool::indexesFileAndAddress()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString account = dir.filePath("account");
    QVERIFY(QDir().mkpath(account));
    writeFile(dir.filePath("list.m3u"), "#EXTM3U\n"
                                        "#EXTINF:-1 tvg-id=\"One.TV\",One TV\nhttp://h/1.ts\n"
                                        "#EXTINF:-1 tvg-name=\"Spor Iki HD\",Spor Iki HD\nhttp://h/2.ts\n"
                                        "#EXTINF:-1 tvg-id=\"bbc1.uk\",BBC One\nhttp://h/3.ts\n");
    convertM3uFile(dir.filePath("list.m3u"), account, {});

    const QString guide = QStringLiteral("<tv><channel id=\"sport\"><display-name>Spor Iki</display-name></channel>\n")
        + programme("one.tv", -30, 30, "Now") + programme("one.tv", 30, 90, "Next")
        + programme("sport", 0, 60, "Match") + programme("other", 0, 60, "Elsewhere")
        + programme("one.tv", -300, -200, "Long gone") + QStringLiteral("</tv>\n");
    writeFile(dir.filePath("guide.xml.gz"), gzip(guide.toUtf8()));

    QByteArray printed;
    QCOMPARE(runTool({dir.filePath("guide.xml.gz"), account}, &printed), 0);
    QCOMPARE(printed, QByteArray("channels\t2\nprogrammes\t3\n"));
    const std::optional<XmltvGuide> index = XmltvGuide::read(QDir(account).filePath("epg_index.json"));
    QVERIFY(index);
    QCOMPARE(index->programmes().value("one.tv").size(), 2);
    QCOMPARE(index->alias().size(), 1);

    FakeProvider provider(fixturesDir() + QStringLiteral("/provider"));
    QVERIFY(provider.listen(0));
    QCOMPARE(runTool({provider.baseUrl() + "/guide.xml", account}, &printed), 0);
    QCOMPARE(printed, QByteArray("channels\t1\nprogrammes\t3\n"));

    QCOMPARE(runTool({dir.filePath("missing.xml"), account}, &printed), 1);
    QCOMPARE(runTool({dir.filePath("guide.xml.gz"), dir.filePath("no-account")}, &printed), 1);
    QCOMPARE(runTool({"only-one"}, &printed), 2);
}

ZELVO_TEST_MAIN(TestXmltvTool)

#include "tst_xmltv_tool.moc"
} // namespace tst_xmltv_tool
