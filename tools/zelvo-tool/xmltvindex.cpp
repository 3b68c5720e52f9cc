// zelvo-tool xmltv-index: builds an account's guide index from a guide file
// or address, as the M3U source's background fetch does, for trying guides
// by hand and for timing the indexer.
#include "tools/zelvo-tool/xmltvindex.h"

#include "core/redact.h"
#include "data/epg/gunzipstream.h"
#include "data/epg/xmltvfetch.h"
#include "data/epg/xmltvguide.h"
#include "data/epg/xmltvindexfile.h"
#include "data/epg/xmltvscanner.h"
#include "data/m3u/m3uindex.h"
#include "data/sources/m3usource.h"
#include "data/sources/utf8chunks.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <stdexcept>

namespace zelvo::tool {

namespace {

const char *const kUsage = "usage: zelvo-tool xmltv-index GUIDE_FILE_OR_URL ACCOUNT_DIR\n";

// What the account asks of a guide: the channel ids and names to look for, and the key that is
// passed on when the index is written.
struct Wanted {
    QSet<QString> ids;
    QSet<QString> names;
    qint64 key = 0;
};

// The sets drop repeats, so channels sharing one guide id ask for it once.
Wanted wantedOf(const M3uIndex &index)
{
    Wanted wanted;
    for (const QString &id : index.tvg)
        wanted.ids.insert(id);
    for (const QString &name : index.tvgName)
        wanted.names.insert(name);
    wanted.key = index.gk;
    return wanted;
}

// The file path: decompressed, decoded and scanned in pieces, never whole.
qint64 indexFile(const QString &path, const Wanted &wanted, const QString &indexPath)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()).toStdString());
    const XmltvLimits limits;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The bounds are in seconds: two hours before now and 36 hours after it. A run at noon passes
    // 10:00 today and midnight at the end of tomorrow.
    XmltvScanner scanner(now - 7200, wanted.ids, wanted.names, now + 129600, limits.maxTextChars);
    // One decoder serves all pieces, because a piece can end in the middle of a multi-byte
    // character.
    Utf8Chunks decoder;
    // The callback uses gunzip itself, so it must not run before that object is built; push and
    // finish below drive it. The suffix test ignores case, so GUIDE.XML.GZ counts as gzip too.
    GunzipStream gunzip(path.toLower().endsWith(QLatin1String(".gz")), [&](QByteArrayView bytes) {
        // The limit is on decompressed bytes, since a small gzip file can expand enormously. The
        // exception leaves through push or finish and ends the command with 1.
        if (gunzip.outputBytes() > limits.maxDecompressedBytes)
            throw std::runtime_error("the guide is too large");
        scanner.add(decoder.decode(bytes.toByteArray()));
    });
    // The buffer is reused and starts uninitialized, so just the first "read" bytes hold data. A
    // 600 KiB file can arrive as 256, 256 and 88 KiB.
    QByteArray piece(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(piece.data(), piece.size());
        // A negative count is an error and zero is the end. Taking both as the end would index
        // half a guide as if it were complete.
        if (read < 0)
            throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
        if (read == 0)
            break;
        gunzip.push(QByteArrayView(piece.constData(), read));
    }
    // The order matters: finishing gunzip can still pass bytes to the decoder, and finishing the
    // decoder can still pass text to the scanner, which is closed last.
    gunzip.finish();
    scanner.add(decoder.finish());
    scanner.close();
    // Reached after the whole guide was scanned, so an exception above leaves the index file
    // unwritten.
    return writeXmltvIndex(scanner, indexPath, wanted.key, path);
}

// An empty error marks success, and count is meaningful just then.
struct Fetched {
    qint64 count = 0;
    QString error;
};

// Errors come back in the result: QCoro::waitFor does not return when the
// awaited task throws.
QCoro::Task<Fetched> fetchGuarded(Wanted wanted, QString indexPath, QString url)
{
    Fetched fetched;
    try {
        fetched.count = co_await fetchXmltv(wanted.ids, wanted.key, wanted.names, indexPath, url,
                                            QString::fromLatin1(M3uSource::defaultUserAgent));
    } catch (const std::exception &error) {
        fetched.error = QString::fromUtf8(error.what());
    } catch (...) {
        // Needs some text, as an empty error would be taken for success.
        fetched.error = QStringLiteral("unknown error");
    }
    co_return fetched;
}

} // namespace

int runXmltvIndex(const QStringList &args)
{
    return runXmltvIndex(args, stdout, stderr);
}

int runXmltvIndex(const QStringList &args, std::FILE *out, std::FILE *err)
{
    if (args.size() != 2) {
        std::fprintf(err, "xmltv-index: expected GUIDE_FILE_OR_URL ACCOUNT_DIR\n%s", kUsage);
        return 2;
    }
    const QString guide = args.at(0);
    const QString dir = QDir(args.at(1)).absolutePath();
    const std::optional<M3uIndex> index = M3uIndex::read(dir);
    if (!index) {
        std::fprintf(err, "xmltv-index: no readable %s in %s\n", M3uIndex::fileName, qPrintable(dir));
        return 1;
    }
    const Wanted wanted = wantedOf(*index);
    const QString indexPath = QDir(dir).filePath(QLatin1String(xmltvIndexFileName));
    // Anything without one of these two prefixes is opened as a local path.
    const bool remote = guide.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || guide.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);

    QElapsedTimer timer;
    timer.start();
    qint64 programmes = 0;
    try {
        if (remote) {
            const Fetched fetched = QCoro::waitFor(fetchGuarded(wanted, indexPath, guide));
            // Thrown again so that both branches share the catch below, which masks addresses in
            // the message.
            if (!fetched.error.isEmpty())
                throw std::runtime_error(fetched.error.toStdString());
            programmes = fetched.count;
        } else {
            programmes = indexFile(guide, wanted, indexPath);
        }
    } catch (const std::exception &error) {
        std::fprintf(err, "xmltv-index: %s\n", qPrintable(redactUrls(QString::fromUtf8(error.what()))));
        return 1;
    }
    // The channel count comes from reading the written file back, the programme count from the
    // indexing itself.
    const std::optional<XmltvGuide> written = XmltvGuide::read(indexPath);
    std::fprintf(out, "channels\t%lld\n", static_cast<long long>(written ? written->programmes().size() : 0));
    std::fprintf(out, "programmes\t%lld\n", static_cast<long long>(programmes));
    // The time goes to err, keeping out to the two count lines. It includes reading the index
    // back.
    std::fprintf(err, "index_ms=%lld\n", static_cast<long long>(timer.elapsed()));
    return 0;
}

} // namespace zelvo::tool
