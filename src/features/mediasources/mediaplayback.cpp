#include "features/mediasources/mediarelaysources.h"
#include "features/mediasources/mediasourceservice.h"

#include "homenet/ftp/ftpclient.h"
#include "homenet/ftp/ftpexception.h"
#include "core/waker.h"
#include "homenet/relay/authproxy.h"
#include "homenet/smb/smbclient.h"
#include "homenet/smb/smbreadstream.h"
#include "homenet/webdav/webdavclient.h"

#include <QTcpSocket>
#include <QUrl>

namespace zelvo {

namespace {

using std::chrono::milliseconds;

// What the data socket may hold unread: the relay pulls only while its
// player has room, so this bounds what a stalled player leaves buffered.
constexpr qint64 kSocketBuffer = 256 * 1024;

class SmbRelayChunks : public RelayChunks {
public:
    SmbRelayChunks(std::unique_ptr<smb::SmbClient> client, QString path, qint64 start, qint64 end)
        : _client(std::move(client))
        , _path(std::move(path))
        , _start(start)
        , _end(end)
    {
    }
    ~SmbRelayChunks() override
    {
        if (_stream)
            _stream->cancel();
        _stream.reset();
        _client->close();
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (!_stream) {
            co_await _client->connect();
            _stream.emplace(_client->openRead(_path, quint64(_start), quint64(_end)));
        }
        std::optional<QByteArray> piece = co_await _stream->next();
        co_return piece;
    }

private:
    std::unique_ptr<smb::SmbClient> _client;
    QString _path;
    qint64 _start;
    qint64 _end;
    std::optional<smb::SmbReadStream> _stream;
};

class FtpRelayChunks : public RelayChunks {
public:
    FtpRelayChunks(std::unique_ptr<FtpClient> client, QString path, qint64 start, qint64 end)
        : _client(std::move(client))
        , _path(std::move(path))
        , _start(start)
        , _remaining(end - start)
    {
    }
    // The transfer's end reply is not waited for: the server may still be
    // sending what nobody wants.
    ~FtpRelayChunks() override
    {
        if (_data)
            _data->abort();
        _data.reset();
        _client->close();
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (!_data) {
            co_await _client->connect();
            _data = co_await _client->openRead(_path, _start);
            _data->setReadBufferSize(kSocketBuffer);
            _waker.listen(_data.get(), &QIODevice::readyRead);
            _waker.listen(_data.get(), &QAbstractSocket::disconnected);
            _waker.listen(_data.get(), &QAbstractSocket::errorOccurred);
        }
        for (;;) {
            if (_remaining <= 0)
                co_return std::nullopt;
            if (_data->bytesAvailable() > 0) {
                QByteArray piece = _data->read(qMin(_remaining, kSocketBuffer));
                _remaining -= piece.size();
                co_return piece;
            }
            if (_data->state() != QAbstractSocket::ConnectedState)
                co_return std::nullopt;
            const bool woken = co_await _waker.wait(milliseconds(MediaSourceService::stallTimeoutMs));
            if (!woken)
                throw FtpException(QStringLiteral("timeout"));
        }
    }

private:
    std::unique_ptr<FtpClient> _client;
    QString _path;
    qint64 _start;
    qint64 _remaining;
    std::unique_ptr<QTcpSocket> _data;
    Waker _waker;
};

} // namespace

SmbRelaySource::SmbRelaySource(MediaConnection connection, MediaEntry entry, std::optional<QString> password)
    : _connection(std::move(connection))
    , _entry(std::move(entry))
    , _password(std::move(password))
{
}

QCoro::Task<qint64> SmbRelaySource::size()
{
    if (_entry.size && *_entry.size > 0)
        co_return *_entry.size;
    std::unique_ptr<smb::SmbClient> client = MediaSourceService::_smb(_connection, _password);
    std::exception_ptr failure;
    qint64 size = 0;
    try {
        co_await client->connect();
        size = qint64(co_await client->fileSize(_entry.id));
    } catch (...) {
        failure = std::current_exception();
    }
    client->close();
    if (failure)
        std::rethrow_exception(failure);
    co_return size;
}

std::unique_ptr<RelayChunks> SmbRelaySource::read(qint64 start, qint64 end)
{
    return std::make_unique<SmbRelayChunks>(MediaSourceService::_smb(_connection, _password), _entry.id, start, end);
}

FtpRelaySource::FtpRelaySource(MediaConnection connection, MediaEntry entry, std::optional<QString> password)
    : _connection(std::move(connection))
    , _entry(std::move(entry))
    , _password(std::move(password))
{
}

QCoro::Task<qint64> FtpRelaySource::size()
{
    if (_entry.size && *_entry.size > 0)
        co_return *_entry.size;
    std::unique_ptr<FtpClient> client = MediaSourceService::_ftp(_connection, _password);
    std::exception_ptr failure;
    std::optional<qint64> size;
    try {
        co_await client->connect();
        size = co_await client->size(_entry.id);
    } catch (...) {
        failure = std::current_exception();
    }
    client->close();
    if (failure)
        std::rethrow_exception(failure);
    if (!size)
        throw MediaSourceException(QStringLiteral("size"));
    co_return *size;
}

std::unique_ptr<RelayChunks> FtpRelaySource::read(qint64 start, qint64 end)
{
    return std::make_unique<FtpRelayChunks>(MediaSourceService::_ftp(_connection, _password), _entry.id, start, end);
}

Playback MediaSourceService::resolve(const MediaConnection &connection, const MediaEntry &entry)
{
    const bool signedIn = !connection.username.value_or(QString()).isEmpty();
    switch (connection.type) {
    case MediaSourceType::smb:
        return Playback::download();
    case MediaSourceType::ftp:
        if (signedIn)
            return Playback::download();
        return Playback::of(FtpClient::anonymousUrl(connection.host, connection.port, entry.id));
    case MediaSourceType::webdav:
        if (signedIn)
            return Playback::download();
        [[fallthrough]];
    case MediaSourceType::dlna:
        break;
    }
    return entry.url ? Playback::of(*entry.url) : Playback::download();
}

QUrl MediaSourceService::_relayUpstream(const MediaConnection &connection, const MediaEntry &entry)
{
    const bool secure = connection.viaOutside || connection.secure || connection.port == 443;
    QUrl upstream;
    upstream.setScheme(secure ? QStringLiteral("https") : QStringLiteral("http"));
    upstream.setHost(connection.host);
    upstream.setPort(connection.port);
    // The id is the path as text: a "#" or "%" in a name is part of it.
    upstream.setPath(entry.id.startsWith(QLatin1Char('/')) ? entry.id : QLatin1Char('/') + entry.id, QUrl::DecodedMode);
    return upstream;
}

QCoro::Task<Playback> MediaSourceService::playbackFor(MediaConnection connection, MediaEntry entry, Password password)
{
    const QString user = connection.username.value_or(QString());
    if (entry.isDir)
        co_return resolve(connection, entry);
    switch (connection.type) {
    case MediaSourceType::webdav: {
        if (!connection.viaOutside && user.isEmpty())
            break;
        const QUrl upstream = _relayUpstream(connection, entry);
        if (upstream.scheme() != QLatin1String("https")) {
            const bool local = co_await AuthProxy::isLocalHost(connection.host);
            if (!local)
                co_return Playback::download();
        }
        std::optional<QByteArray> authorization;
        if (!user.isEmpty())
            authorization = WebdavClient::basicAuth(user, password).toUtf8();
        const QString url = co_await AuthProxy::shared().urlFor(upstream, authorization, entry.name);
        co_return Playback::of(url);
    }
    case MediaSourceType::smb: {
        auto source = std::make_shared<SmbRelaySource>(connection, entry, password);
        const QString url = co_await AuthProxy::shared().urlForSource(source, entry.name);
        co_return Playback::of(url);
    }
    case MediaSourceType::ftp: {
        auto source = std::make_shared<FtpRelaySource>(connection, entry, password);
        const QString url = co_await AuthProxy::shared().urlForSource(source, entry.name);
        co_return Playback::of(url);
    }
    case MediaSourceType::dlna:
        break;
    }
    co_return resolve(connection, entry);
}

} // namespace zelvo
