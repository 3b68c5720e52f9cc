#include "core/http/httpfilesender.h"
#include "core/http/httpresponder.h"
#include "core/http/httpserver.h"
#include "features/subtitles/subtitlequery.h"
#include "support/settle.h"
#include "support/testmain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace tst_subtitlequery {

using namespace zelvo;
using zelvo::test::run;

using OptInt = std::optional<int>;

// The hash as text: the digits, "none", or "error" when it threw.
QString hashText(const QString &location)
{
    const auto settled = run(openSubtitlesHashOf(location));
    if (settled.error)
        return QStringLiteral("error");
    return settled.value->value_or(QStringLiteral("none"));
}

class TestSubtitleQuery : public QObject {
    Q_OBJECT

private slots:
    void fromFileName_data();
    void fromFileName();
    void cleaning_data();
    void cleaning();
    void years_data();
    void years();
    void copyAndKey();
    void hashOfFiles_data();
    void hashOfFiles();
    void hashOfVideoAgreesWithPython();
    void missingFileThrows();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir _dir;
};

void TestSubtitleQuery::fromFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<OptInt>("year");
    QTest::addColumn<OptInt>("season");
    QTest::addColumn<OptInt>("episode");
    QTest::newRow("episode marker") << "Show.Name.S01E02.720p.mkv" << "Show Name" << OptInt() << OptInt(1) << OptInt(2);
    QTest::newRow("crossed marker") << "Show Name 2x05" << "Show Name" << OptInt() << OptInt(2) << OptInt(5);
    QTest::newRow("bracketed year") << "Movie (2010) 1080p.mp4" << "Movie" << OptInt(2010) << OptInt() << OptInt();
    // The first year-like number stands at the start: the title part is
    // empty, so the whole base is cleaned.
    QTest::newRow("year first") << "1917.2019.1080p.mkv" << "1917 2019" << OptInt(1917) << OptInt() << OptInt();
    QTest::newRow("marker only") << "S01E02.mkv" << "S01E02" << OptInt() << OptInt(1) << OptInt(2);
    QTest::newRow("plain words") << "Some_Old.Film.avi" << "Some Old Film" << OptInt() << OptInt() << OptInt();
    // Without an extension the last short piece goes as if it were one.
    QTest::newRow("no extension") << "Movie.2010" << "Movie" << OptInt() << OptInt() << OptInt();
}

void TestSubtitleQuery::fromFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(OptInt, year);
    QFETCH(OptInt, season);
    QFETCH(OptInt, episode);
    const SubtitleQuery query = queryFromFileName(name, {QStringLiteral("tr")}, QStringLiteral("00ff"));
    QCOMPARE(query.title, title);
    QCOMPARE(query.year, year);
    QCOMPARE(query.season, season);
    QCOMPARE(query.episode, episode);
    QCOMPARE(query.fileName, std::optional(name));
    QCOMPARE(query.movieHash, std::optional(QStringLiteral("00ff")));
    QCOMPARE(query.languages, QStringList{QStringLiteral("tr")});
    QCOMPARE(query.originalTitle, std::nullopt);
}

void TestSubtitleQuery::cleaning_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clean");
    QTest::newRow("bar tag, year, quality") << "|TR| Film Adı (2019) 4K" << "Film Adı";
    QTest::newRow("letters and a dash") << "Ant-Man" << "Man";
    QTest::newRow("bracket tag and dub") << "[HD] The Film TR DUB x265" << "The Film";
    QTest::newRow("dots and blanks") << "A.Film__Here   now" << "A Film Here now";
}

void TestSubtitleQuery::cleaning()
{
    QFETCH(QString, text);
    QFETCH(QString, clean);
    QCOMPARE(cleanQueryTitle(text), clean);
}

void TestSubtitleQuery::years_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptInt>("year");
    QTest::newRow("dotted") << "Movie.2010.1080p" << OptInt(2010);
    QTest::newRow("glued") << "Movie2010" << OptInt();
    QTest::newRow("bracketed") << "Film [1999] x" << OptInt(1999);
    QTest::newRow("at the end") << "Blade Runner 2049" << OptInt(2049);
    QTest::newRow("not a year") << "Year 2100" << OptInt();
    QTest::newRow("digits after") << "Room 1408x" << OptInt();
}

void TestSubtitleQuery::years()
{
    QFETCH(QString, text);
    QFETCH(OptInt, year);
    QCOMPARE(yearIn(text), year);
}

void TestSubtitleQuery::copyAndKey()
{
    SubtitleQuery query;
    query.title = QStringLiteral("Başlangıç");
    query.originalTitle = QStringLiteral("Inception");
    query.year = 2010;
    query.tmdbId = 27205;
    query.movieHash = QStringLiteral("0123456789abcdef");
    query.fileName = QStringLiteral("Inception.2010.mkv");
    query.languages = {QStringLiteral("tr"), QStringLiteral("en")};
    QCOMPARE(query.cacheKey(), QStringLiteral("inception|2010|||tr,en"));

    SubtitleQuery::Changes newLanguages;
    newLanguages.languages = QStringList{QStringLiteral("en"), QStringLiteral("tr")};
    const SubtitleQuery langs = query.copyWith(newLanguages);
    QCOMPARE(langs.tmdbId, query.tmdbId);
    QCOMPARE(langs.movieHash, query.movieHash);
    QVERIFY(langs.cacheKey() != query.cacheKey());

    SubtitleQuery::Changes newTitle;
    newTitle.title = QStringLiteral("Other");
    newTitle.season = 2;
    const SubtitleQuery retitled = query.copyWith(newTitle);
    QCOMPARE(retitled.originalTitle, std::nullopt);
    QCOMPARE(retitled.tmdbId, std::nullopt);
    QCOMPARE(retitled.movieHash, std::nullopt);
    QCOMPARE(retitled.fileName, query.fileName);
    QCOMPARE(retitled.season, OptInt(2));
    QCOMPARE(retitled.year, OptInt(2010));
}

QString TestSubtitleQuery::write(const QString &name, const QByteArray &bytes)
{
    const QString path = _dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestSubtitleQuery::hashOfFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("hash");
    QTest::newRow("zeros") << QByteArray(131072, '\0') << "0000000000020000";
    QTest::newRow("ones") << QByteArray(131072, '\xff') << "000000000001c000";
    QTest::newRow("one byte short") << QByteArray(131071, '\0') << "none";
}

// The same hash for the file on disk and behind a URL with byte ranges; a
// server that answers a range with 200 gives none.
void TestSubtitleQuery::hashOfFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, hash);
    const QString path = write(QStringLiteral("f.bin"), bytes);
    QVERIFY(!path.isEmpty());
    QCOMPARE(hashText(path), hash);

    HttpServer server;
    int gets = 0;
    server.setHandler([&](const HttpRequest &request, HttpResponder *responder) {
        gets += request.method == "GET";
        if (request.path == QLatin1String("/whole"))
            responder->respond(200, {}, bytes);
        else
            HttpFileSender::serveBuffer(responder, bytes, "application/octet-stream");
    });
    QVERIFY(server.listen());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    QCOMPARE(hashText(base + QStringLiteral("/ranged")), hash);
    QCOMPARE(gets, hash == QLatin1String("none") ? 0 : 2);
    QCOMPARE(hashText(base + QStringLiteral("/whole")), QStringLiteral("none"));
    QCOMPARE(hashText(QStringLiteral("ftp://127.0.0.1/f.bin")), QStringLiteral("none"));
}

void TestSubtitleQuery::hashOfVideoAgreesWithPython()
{
    // Over 128 KiB, so that the hash's two 64 KiB blocks do not overlap: one
    // encoder thread, as the clip's size follows the thread count (4 s made
    // about 240 KB).
    const QString video = _dir.filePath(QStringLiteral("clip.mkv"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc=duration=4:size=640x480:rate=25"),
                                            QStringLiteral("-b:v"), QStringLiteral("4M"), QStringLiteral("-c:v"),
                                            QStringLiteral("mpeg4"), QStringLiteral("-threads"), QStringLiteral("1"),
                                            video});
    QVERIFY2(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0, ffmpeg.readAllStandardError().constData());
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral(R"(
import os, struct, sys
p = sys.argv[1]; size = os.path.getsize(p); h = size
assert size >= 131072
with open(p, 'rb') as f:
    for off in (0, size - 65536):
        f.seek(off); b = f.read(65536)
        for (w,) in struct.iter_unpack('<Q', b): h = (h + w) & 0xFFFFFFFFFFFFFFFF
print('%016x' % h)
)"), video});
    QVERIFY2(python.waitForFinished(30000) && python.exitCode() == 0,
             (python.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(python.readAllStandardError())).toLocal8Bit().constData());
    const QString reference = QString::fromLatin1(python.readAllStandardOutput()).trimmed();
    QCOMPARE(reference.size(), 16);
    QCOMPARE(hashText(video), reference);
}

void TestSubtitleQuery::missingFileThrows()
{
    QCOMPARE(hashText(_dir.filePath(QStringLiteral("absent.mkv"))), QStringLiteral("error"));
}

ZELVO_TEST_GUILESS_MAIN(TestSubtitleQuery)

#include "tst_subtitlequery.moc"
} // namespace tst_subtitlequery
