/*
 * Computes the OpenSubtitles hash of a film from its size and its first and last 64 KiB, for a
 * local file or an http(s) address. openSubtitlesHashOf picks the source and wraps it in a
 * HashBlockReader; openSubtitlesHash does the sum without knowing where the blocks come from.
 * Remote trouble gives no hash, while a local file that is missing or cannot be opened throws.
 */
#include "features/subtitles/subtitlequery.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QtEndian>

#include <memory>
#include <stdexcept>

namespace zelvo {

namespace {

constexpr qint64 kBlock = 65536;
constexpr int kHeadTimeoutMs = 8000;
constexpr int kRangeTimeoutMs = 10000;

QCoro::Task<std::optional<QByteArray>> readRange(QNetworkAccessManager *nam, QUrl url, qint64 offset, qint64 length)
{
    QNetworkRequest request(url);
    // Range ends are inclusive: offset 0 and length 65536 ask for bytes=0-65535.
    request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-' + QByteArray::number(offset + length - 1));
    request.setTransferTimeout(kRangeTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(nam->get(request));
    co_await reply.get();
    // Only 206 will do. A server that ignores Range answers 200 with the file from its start,
    // which would be the wrong bytes for the last block.
    if (!reply->isOpen() || reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 206)
        co_return std::nullopt; // no range
    co_return reply->read(length);
}

QCoro::Task<std::optional<QByteArray>> readLocal(std::shared_ptr<QFile> file, qint64 offset, qint64 length)
{
    if (!file->seek(offset))
        co_return std::nullopt;
    // A failed read gives an empty array, which openSubtitlesHash rejects as too short.
    co_return file->read(length);
}

QCoro::Task<std::optional<QString>> hashOfUrl(QUrl url)
{
    QNetworkAccessManager nam;
    QNetworkRequest head(url);
    head.setTransferTimeout(kHeadTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(nam.head(head));
    co_await reply.get();
    if (!reply->isOpen() || reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    bool ok = false;
    const qint64 size = reply->rawHeader("content-length").trimmed().toLongLong(&ok);
    reply.reset();
    // Without a length the last block cannot be located.
    if (!ok)
        co_return std::nullopt;
    QNetworkAccessManager *client = &nam;
    // The reader holds only the address of nam, which stays alive because this coroutine awaits
    // the hash before it ends.
    HashBlockReader read = [client, url](qint64 offset, qint64 length) { return readRange(client, url, offset, length); };
    auto hashing = openSubtitlesHash(size, read);
    std::optional<QString> hash = co_await hashing;
    co_return hash;
}

} // namespace

// Adds the size and twice 8192 little-endian 64-bit words, wrapping at 2^64. A file of 131072 zero
// bytes gives 0000000000020000, its bare size in hex; the padding keeps the result at 16 digits.
QCoro::Task<std::optional<QString>> openSubtitlesHash(qint64 size, HashBlockReader read)
{
    // From two full blocks upwards, the first and last block cannot overlap.
    if (size < 2 * kBlock)
        co_return std::nullopt;
    quint64 sum = quint64(size);
    for (const qint64 offset : {qint64(0), size - kBlock}) {
        std::optional<QByteArray> block;
        try {
            auto reading = read(offset, kBlock);
            block = co_await reading;
        } catch (...) {
            // A reader that throws counts as no hash, the same as a short block.
            co_return std::nullopt;
        }
        if (!block || block->size() < kBlock)
            co_return std::nullopt;
        const uchar *bytes = reinterpret_cast<const uchar *>(block->constData());
        for (qint64 at = 0; at < kBlock; at += 8)
            sum += qFromLittleEndian<quint64>(bytes + at);
    }
    co_return QStringLiteral("%1").arg(sum, 16, 16, QLatin1Char('0'));
}

QCoro::Task<std::optional<QString>> openSubtitlesHashOf(QString location)
{
    if (location.contains(QLatin1String("://"))) {
        const QUrl url(location);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            co_return std::nullopt;
        auto hashing = hashOfUrl(url);
        std::optional<QString> hash = co_await hashing;
        co_return hash;
    }
    const QFileInfo info(location);
    if (!info.exists() || !info.isFile())
        throw std::runtime_error("cannot measure " + location.toStdString());
    auto file = std::make_shared<QFile>(location);
    if (!file->open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + location.toStdString() + ": " + file->errorString().toStdString());
    // The file closes when the last reader copy goes, on every path.
    HashBlockReader read = [file](qint64 offset, qint64 length) { return readLocal(file, offset, length); };
    auto hashing = openSubtitlesHash(info.size(), read);
    std::optional<QString> hash = co_await hashing;
    read = nullptr;
    // Releases the file handle now, whatever copies of the shared pointer are still held.
    file->close();
    co_return hash;
}

} // namespace zelvo
