#include "features/mediasources/mediarelaysources.h"

#include "core/waker.h"
#include "features/mediasources/mediasourceexception.h"
#include "features/mediasources/mediasourceservice.h"
#include "features/mediasources/relaykeeper.h"
#include "homenet/ftp/ftpclient.h"
#include "homenet/ftp/ftpexception.h"
#include "homenet/relay/relaypump.h"
#include "homenet/smb/smbclient.h"
#include "homenet/smb/smbreadstream.h"

#include <QTcpSocket>

namespace zelvo {

namespace {

using std::chrono::milliseconds;

// What the data socket may hold unread: the relay pulls only while its
// player has room, so this bounds what a stalled player leaves buffered.
constexpr qint64 kSocketBuffer = 256 * 1024;
// The end reply of a dropped transfer comes as soon as the server notices;
// one that takes longer than this leaves the connection unkept. Generous:
// a reader meanwhile waits only RelayKeeper::handBackMs before it signs in
// itself.
constexpr milliseconds kSettleLimit {10000};

struct SmbHeld : RelayKeeper::Held {
    std::unique_ptr<smb::SmbClient> client;
    // Opened by the first range and kept with the connection.
    std::optional<smb::SmbClient::Open> file;
    ~SmbHeld() override
    {
        if (client)
            client->close();
    }
};

struct FtpHeld : RelayKeeper::Held {
    std::unique_ptr<FtpClient> client;
    ~FtpHeld() override
    {
        if (client)
            client->close();
    }
};

template <typename T>
std::unique_ptr<T> heldAs(std::unique_ptr<RelayKeeper::Held> held)
{
    return std::unique_ptr<T>(static_cast<T *>(held.release()));
}

// What the reader of one range needs to sign in itself, and how far its
// turn with the keeper went.
struct Turn {
    Turn(std::shared_ptr<RelayKeeper> keeper, MediaConnection connection, std::optional<QString> password, QString path)
        : keeper(std::move(keeper))
        , connection(std::move(connection))
        , password(std::move(password))
        , path(std::move(path))
    {
    }
    std::shared_ptr<RelayKeeper> keeper;
    MediaConnection connection;
    std::optional<QString> password;
    QString path;
    bool begun = false;  // take() answered: one giveBack ends it
    bool failed = false; // the connection is not kept
};

class SmbRelayChunks : public RelayChunks {
public:
    SmbRelayChunks(Turn turn, qint64 start, qint64 end)
        : _turn(std::move(turn))
        , _start(start)
        , _end(end)
    {
    }
    // The connection goes back once the READs still on their way are in.
    ~SmbRelayChunks() override
    {
        if (!_turn.begun)
            return;
        std::unique_ptr<SmbHeld> held = std::move(_held);
        if (_turn.failed || !held || !held->client->isConnected()) {
            _stream.reset();
            held.reset();
            _turn.keeper->giveBack(nullptr);
            return;
        }
        QCoro::Task<void> handing = handBack(_turn.keeper, std::move(held), std::move(_stream));
        Q_UNUSED(handing);
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        std::optional<QByteArray> piece;
        if (!_turn.begun) {
            std::unique_ptr<RelayKeeper::Held> kept = co_await _turn.keeper->take();
            _turn.begun = true;
            bool read = false;
            if (kept) {
                _held = heldAs<SmbHeld>(std::move(kept));
                try {
                    piece = co_await _first();
                    read = true;
                } catch (...) {
                    // Most likely the server closed it meanwhile: sign in anew.
                }
                if (!read) {
                    _stream.reset();
                    _held.reset();
                }
            }
            if (!read) {
                _held = std::make_unique<SmbHeld>();
                _held->client = MediaSourceService::_smb(_turn.connection, _turn.password);
                try {
                    co_await _held->client->connect();
                    piece = co_await _first();
                } catch (...) {
                    _turn.failed = true;
                    throw;
                }
            }
            co_return piece;
        }
        if (!_stream)
            throw smb::SmbException(QStringLiteral("closed"));
        try {
            piece = co_await _stream->next();
        } catch (...) {
            _turn.failed = true;
            throw;
        }
        co_return piece;
    }

private:
    QCoro::Task<std::optional<QByteArray>> _first()
    {
        if (!_held->file)
            _held->file = co_await _held->client->openFile(_turn.path);
        _stream.emplace(_held->client->readOpen(*_held->file, quint64(_start), quint64(_end)));
        std::optional<QByteArray> piece = co_await _stream->next();
        co_return piece;
    }

    static QCoro::Task<void> handBack(std::shared_ptr<RelayKeeper> keeper, std::unique_ptr<SmbHeld> held,
                                      std::optional<smb::SmbReadStream> stream)
    {
        bool quiet = true;
        if (stream)
            quiet = co_await stream->stop();
        stream.reset();
        if (!quiet || !held->client->isConnected())
            held.reset();
        keeper->giveBack(std::move(held));
    }

    Turn _turn;
    qint64 _start;
    qint64 _end;
    std::unique_ptr<SmbHeld> _held;
    std::optional<smb::SmbReadStream> _stream;
};

class FtpRelayChunks : public RelayChunks {
public:
    FtpRelayChunks(Turn turn, qint64 start, qint64 end)
        : _turn(std::move(turn))
        , _start(start)
        , _remaining(end - start)
    {
    }
    // The transfer's end reply is not waited for here: the server may still
    // be sending what nobody wants. It is read before the connection is
    // kept.
    ~FtpRelayChunks() override
    {
        if (_data)
            _data->abort();
        _data.reset();
        if (!_turn.begun)
            return;
        std::unique_ptr<FtpHeld> held = std::move(_held);
        if (_turn.failed || !held) {
            held.reset();
            _turn.keeper->giveBack(nullptr);
            return;
        }
        QCoro::Task<void> handing = handBack(_turn.keeper, std::move(held));
        Q_UNUSED(handing);
    }

    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (!_turn.begun)
            co_await _begin();
        if (!_data)
            throw FtpException(QStringLiteral("closed"));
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
            if (!woken) {
                _turn.failed = true;
                throw FtpException(QStringLiteral("timeout"));
            }
        }
    }

private:
    QCoro::Task<void> _begin()
    {
        std::unique_ptr<RelayKeeper::Held> kept = co_await _turn.keeper->take();
        _turn.begun = true;
        bool opened = false;
        if (kept) {
            _held = heldAs<FtpHeld>(std::move(kept));
            if (_held->client->isReady()) {
                try {
                    _data = co_await _held->client->openRead(_turn.path, _start);
                    opened = true;
                } catch (...) {
                    // Most likely the server closed it meanwhile: sign in anew.
                }
            }
            if (!opened)
                _held.reset();
        }
        if (!opened) {
            _held = std::make_unique<FtpHeld>();
            _held->client = MediaSourceService::_ftp(_turn.connection, _turn.password);
            try {
                co_await _held->client->connect();
                _data = co_await _held->client->openRead(_turn.path, _start);
            } catch (...) {
                _turn.failed = true;
                throw;
            }
        }
        _data->setReadBufferSize(kSocketBuffer);
        // The data connection streams whether or not the player reads: a
        // paused player leaves the kernel's buffer holding what it took.
        _data->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kRelayReceiveBuffer);
        _waker.listen(_data.get(), &QIODevice::readyRead);
        _waker.listen(_data.get(), &QAbstractSocket::disconnected);
        _waker.listen(_data.get(), &QAbstractSocket::errorOccurred);
    }

    static QCoro::Task<void> handBack(std::shared_ptr<RelayKeeper> keeper, std::unique_ptr<FtpHeld> held)
    {
        const bool ready = co_await held->client->settleRead(kSettleLimit);
        if (!ready)
            held.reset();
        keeper->giveBack(std::move(held));
    }

    Turn _turn;
    qint64 _start;
    qint64 _remaining;
    std::unique_ptr<FtpHeld> _held;
    std::unique_ptr<QTcpSocket> _data;
    Waker _waker;
};

} // namespace

KeptRelaySource::KeptRelaySource(MediaConnection connection, MediaEntry entry, std::optional<QString> password)
    : _connection(std::move(connection))
    , _entry(std::move(entry))
    , _password(std::move(password))
    , _keeper(std::make_shared<RelayKeeper>())
{
}

KeptRelaySource::~KeptRelaySource() = default;

QCoro::Task<qint64> SmbRelaySource::size()
{
    if (_entry.size && *_entry.size > 0)
        co_return *_entry.size;
    auto held = std::make_unique<SmbHeld>();
    held->client = MediaSourceService::_smb(_connection, _password);
    qint64 size = 0;
    co_await held->client->connect();
    size = qint64(co_await held->client->fileSize(_entry.id));
    // The first range, asked for next, reads on this connection.
    _keeper->keep(std::move(held));
    co_return size;
}

std::unique_ptr<RelayChunks> SmbRelaySource::read(qint64 start, qint64 end)
{
    return std::make_unique<SmbRelayChunks>(Turn(_keeper, _connection, _password, _entry.id), start, end);
}

QCoro::Task<qint64> FtpRelaySource::size()
{
    if (_entry.size && *_entry.size > 0)
        co_return *_entry.size;
    auto held = std::make_unique<FtpHeld>();
    held->client = MediaSourceService::_ftp(_connection, _password);
    co_await held->client->connect();
    const std::optional<qint64> size = co_await held->client->size(_entry.id);
    if (!size)
        throw MediaSourceException(QStringLiteral("size"));
    _keeper->keep(std::move(held));
    co_return *size;
}

std::unique_ptr<RelayChunks> FtpRelaySource::read(qint64 start, qint64 end)
{
    return std::make_unique<FtpRelayChunks>(Turn(_keeper, _connection, _password, _entry.id), start, end);
}

} // namespace zelvo
