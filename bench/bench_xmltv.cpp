// XMLTV indexing benchmark: a generated guide of 3,000 channels over 7 days
// (about 500 MB of XML, gzip on disk) indexed for 1,500 of its channels,
// beside `gzip -dc` of the same file to /dev/null as the reference of this
// run. The indexing runs in a child process (this binary with --child), so
// that its memory growth is its own.
//
// usage: bench_xmltv [GUIDE.xml.gz]   (generated there when missing, in a
// temporary folder when not given)
#include "data/epg/gunzipstream.h"
#include "data/epg/xmltvindexfile.h"
#include "data/epg/xmltvscanner.h"
#include "data/sources/utf8chunks.h"
#include "support/procstatus.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <zlib.h>

namespace {

// With 336 slots per channel (7 days of 30 minutes), 3,000 channels come to 1,008,000 programmes,
// so these constants set the size of the guide and the running time.
constexpr int kChannels = 3000;
constexpr int kWanted = 1500;
constexpr int kDays = 7;
constexpr int kSlotMinutes = 30;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Formats in UTC, so the fixed "+0000" offset holds on a machine in any time zone: epoch 0 gives
// "19700101000000 +0000".
QByteArray xmltvTime(qint64 epoch)
{
    return QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1()
        + " +0000";
}

bool generate(const QString &path)
{
    // Level 1 is zlib's fastest compression, which keeps the generating short.
    gzFile gz = gzopen(QFile::encodeName(path).constData(), "wb1");
    if (!gz)
        return false;
    const auto put = [gz](const QByteArray &text) { gzwrite(gz, text.constData(), unsigned(text.size())); };
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"bench\">\n");
    for (int c = 0; c < kChannels; ++c)
        put(QStringLiteral("  <channel id=\"ch%1.tv\">\n    <display-name lang=\"en\">Channel %1 HD</display-name>\n"
                           "    <icon src=\"http://logos.example/ch%1.png\"/>\n  </channel>\n")
                .arg(c)
                .toUtf8());
    // Rounded down to the full hour, then one day back, so that the guide lies on both sides of
    // the present. The times are fixed at generation: a guide kept on disk ages.
    const qint64 begin = QDateTime::currentSecsSinceEpoch() / 3600 * 3600 - 86400;
    // The umlauts and the &amp; entity are deliberate: they put multi-byte characters and escapes
    // into the bulk of the text.
    const QByteArray desc = QByteArray("Ein ausführlicher Text über die Sendung, mit Gästen, Hintergründen &amp; "
                                       "Ausblicken auf die nächste Woche. ")
                                .repeated(3);
    const int slotCount = kDays * 24 * 60 / kSlotMinutes;
    for (int c = 0; c < kChannels; ++c) {
        for (int s = 0; s < slotCount; ++s) {
            // Slot 1 begins 1,800 s after slot 0, exactly where slot 0 stops, so a channel's
            // programmes follow each other without gap or overlap.
            const qint64 start = begin + qint64(s) * kSlotMinutes * 60;
            put("  <programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(start + kSlotMinutes * 60)
                + "\" channel=\"ch" + QByteArray::number(c) + ".tv\">\n    <title lang=\"de\">Sendung "
                + QByteArray::number(s) + " – Folge " + QByteArray::number(c) + "</title>\n    <desc lang=\"de\">"
                + desc + "</desc>\n    <category lang=\"en\">Magazine</category>\n  </programme>\n");
        }
    }
    put("</tv>\n");
    // Closing writes out what zlib still buffers, so its result is part of whether the guide was
    // written.
    return gzclose(gz) == Z_OK;
}

int child(const QString &guide, const QString &index)
{
    // Taken before the scanner, buffers and id set exist, since the growth reported below is the
    // peak less this base.
    const qint64 baseKb = zelvo::test::residentKb();
    const auto started = std::chrono::steady_clock::now();
    QSet<QString> ids;
    // Takes the even channels, ch0 to ch2998, so wanted and unwanted ones alternate through the
    // file. Twice kWanted must not exceed kChannels, or some ids would match nothing.
    for (int c = 0; c < kWanted; ++c)
        ids.insert(QStringLiteral("ch%1.tv").arg(c * 2));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The two bounds are 2 hours ago and 36 hours ahead, well inside a freshly generated guide.
    zelvo::XmltvScanner scanner(now - 7200, ids, {}, now + 129600);
    zelvo::Utf8Chunks decoder;
    // A decompressed piece can end in the middle of a multi-byte character, so one decoder serves
    // the whole run instead of each piece being decoded by itself.
    zelvo::GunzipStream gunzip(true, [&](QByteArrayView bytes) { scanner.add(decoder.decode(bytes.toByteArray())); });
    QFile file(guide);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    for (qint64 got; (got = file.read(piece.data(), piece.size())) > 0;)
        gunzip.push(QByteArrayView(piece.constData(), got));
    // The stages end in the order the data flows: gunzip may still pass bytes to the decoder, and
    // the decoder's remaining text must reach the scanner before it is closed.
    gunzip.finish();
    scanner.add(decoder.finish());
    scanner.close();
    const qint64 count = zelvo::writeXmltvIndex(scanner, index, 0, guide);
    // The parent reads these four fields by position: seconds, programmes kept, growth in KB,
    // decompressed bytes. Change both sides together.
    std::printf("%.3f %lld %lld %lld\n", seconds(started), static_cast<long long>(count),
                static_cast<long long>(zelvo::test::peakResidentKb() - baseKb), static_cast<long long>(gunzip.outputBytes()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--child"))
        return child(args.at(2), args.at(3));

    QTemporaryDir dir;
    QString guide = args.value(1);
    // A path that names no file yet is generated there and stays for later runs; without a path
    // the guide goes when the temporary folder is removed.
    if (guide.isEmpty() || !QFile::exists(guide)) {
        if (guide.isEmpty())
            guide = dir.filePath(QStringLiteral("guide.xml.gz"));
        const auto started = std::chrono::steady_clock::now();
        if (!generate(guide)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(guide));
            return 1;
        }
        std::printf("generated %s (%lld bytes) in %.1f s\n", qPrintable(guide),
                    static_cast<long long>(QFile(guide).size()), seconds(started));
    }

    QProcess gzip;
    gzip.setStandardOutputFile(QProcess::nullDevice());
    // The reference includes starting the gzip process, while the child times itself from inside
    // and leaves its own start out.
    auto started = std::chrono::steady_clock::now();
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), guide});
    if (!gzip.waitForFinished(-1) || gzip.exitCode() != 0) {
        std::fprintf(stderr, "gzip -dc failed\n");
        return 1;
    }
    const double reference = seconds(started);

    QProcess index;
    index.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), guide, dir.filePath(QStringLiteral("epg_index.json"))});
    if (!index.waitForFinished(-1) || index.exitCode() != 0) {
        std::fprintf(stderr, "indexing failed\n");
        return 1;
    }
    const QList<QByteArray> figures = index.readAllStandardOutput().trimmed().split(' ');
    const double ours = figures.value(0).toDouble();
    std::printf("gzip -dc      %.2f s\n", reference);
    std::printf("xmltv index   %.2f s (%lld MB decompressed, %lld programmes kept)\n", ours,
                figures.value(3).toLongLong() / 1'000'000, figures.value(1).toLongLong());
    // Below 1 means faster than gzip alone; 3 s against 2 s prints 1.50. The targets are only
    // printed, and missing one does not change the exit code.
    std::printf("ratio         %.2f (target within 2x)\n", ours / reference);
    std::printf("memory growth %lld MB (target under 150 MB)\n", figures.value(2).toLongLong() / 1024);
    return 0;
}
