#include "homenet/smb/smbreadstream.h"

#include "homenet/smb/smbclient.h"

#include <QPointer>
#include <deque>
#include <exception>

namespace zelvo::smb {

namespace {

constexpr quint32 readChunk = 1048576;
constexpr quint32 smallReadChunk = 65536;
// Bytes asked for and not yet answered: enough to keep a 1 ms round trip
// busy at several hundred MB/s, and still within the credits a server
// grants (64 credits of 64 KiB).
constexpr qint64 readWindow = 4 * 1048576;

} // namespace

struct SmbReadStream::State {
    struct Read {
        quint32 wanted = 0;
        QCoro::Task<Smb2Message> answer;
    };

    QPointer<SmbClient> client;
    QString path;
    quint64 start = 0;
    std::optional<quint64> end;

    bool opened = false;
    bool closed = false;    // the file is closed, or was never opened and never will be
    bool finished = false;  // nothing more is asked for
    bool cancelled = false;
    bool keepOpen = false;  // the file is the caller's to close
    bool busy = false;      // a next() is running
    QByteArray fileId;
    quint64 endAtOpen = 0;
    quint64 position = 0;   // where the next READ starts
    qint64 bytesInFlight = 0;
    std::deque<Read> inFlight;

    quint32 chunk() const
    {
        const quint32 limit = client ? client->readLimit() : 0;
        return limit == 0 ? smallReadChunk : qMin(readChunk, limit);
    }

    // Sends READs while the window, the credits and `end` allow. Past the
    // size the file had when opened only one READ goes at a time, so a
    // growing file is still read to its end without a run of refusals.
    void fill()
    {
        for (int i = 0; i < 1024 && !finished && client; ++i) {
            if (end && position >= *end)
                return;
            quint32 wanted = chunk();
            if (end)
                wanted = quint32(qMin<quint64>(wanted, *end - position));
            quint16 charge = SmbClient::creditChargeFor(wanted);
            if (!inFlight.empty()
                && (bytesInFlight + wanted > readWindow || position >= endAtOpen || client->credits() < charge))
                return;
            // A server that grants fewer credits than a full READ needs gets
            // a smaller one; with none at all the request fails "no-credits".
            if (client->credits() < charge && client->credits() > 0) {
                charge = quint16(client->credits());
                wanted = qMin<quint32>(wanted, quint32(charge) * 65536);
            }
            SmbRequestOptions options;
            options.expect = {SmbStatus::success, SmbStatus::endOfFile};
            options.creditCharge = charge;
            Read read;
            read.wanted = wanted;
            read.answer = client->_sendRecv(SmbCommand::read, SmbClient::_readRequest(fileId, position, wanted), options);
            inFlight.push_back(std::move(read));
            bytesInFlight += wanted;
            position += wanted;
        }
    }

    static QCoro::Task<void> shutDown(std::shared_ptr<State> state);
    static QCoro::Task<bool> stopping(std::shared_ptr<State> state);
    static QCoro::Task<std::optional<QByteArray>> nextChunk(std::shared_ptr<State> state);
};

// Lets the answers still on their way arrive (they belong to this
// connection), then closes the file. Never fails.
QCoro::Task<void> SmbReadStream::State::shutDown(std::shared_ptr<State> state)
{
    state->finished = true;
    while (!state->inFlight.empty()) {
        Read read = std::move(state->inFlight.front());
        state->inFlight.pop_front();
        state->bytesInFlight -= read.wanted;
        try {
            co_await std::move(read.answer);
        } catch (...) {
        }
    }
    if (state->opened && !state->closed && state->client && !state->keepOpen)
        co_await state->client->_close(state->fileId);
    state->closed = true;
}

QCoro::Task<bool> SmbReadStream::State::stopping(std::shared_ptr<State> state)
{
    if (state->busy || (state->cancelled && !state->closed)) {
        state->cancelled = true;
        co_return false;
    }
    state->cancelled = true;
    if (!state->closed && state->opened)
        co_await shutDown(state);
    state->closed = true;
    co_return true;
}

namespace {

// The chunk inside a READ answer without copying it: the frame is cut down
// to its data. None when the answer is not sound: data beyond what was
// asked for, or lying outside the message, would be taken for the file's
// bytes or its end.
std::optional<QByteArray> takeData(Smb2Message &answer, quint32 wanted)
{
    const auto span = SmbClient::_readSpan(answer.body());
    if (!span || span->second > qsizetype(wanted))
        return std::nullopt;
    QByteArray data = std::move(answer.frame);
    data.truncate(64 + span->first + span->second);
    data.remove(0, 64 + span->first);
    return data;
}

struct BusyGuard {
    SmbReadStream::State &state;
    explicit BusyGuard(SmbReadStream::State &s)
        : state(s)
    {
        state.busy = true;
    }
    ~BusyGuard() { state.busy = false; }
};

} // namespace

QCoro::Task<std::optional<QByteArray>> SmbReadStream::State::nextChunk(std::shared_ptr<State> state)
{
    if (state->closed || state->busy)
        co_return std::nullopt;
    BusyGuard busy(*state);
    if (!state->opened) {
        if (!state->client)
            throw SmbException(QStringLiteral("closed"));
        state->position = state->start;
        try {
            const QString path = state->path;
            const SmbClient::Open open = co_await state->client->_createOpen(path, SmbClient::OpenKind::File, SmbAccess::readData);
            state->fileId = open.fileId;
            state->endAtOpen = open.endOfFile;
            state->opened = true;
        } catch (...) {
            state->closed = true;
            throw;
        }
        if (state->cancelled) {
            co_await shutDown(state);
            co_return std::nullopt;
        }
    }
    const bool allAsked = state->end && state->position >= *state->end;
    if (!state->client && !state->finished && !state->cancelled && !allAsked) {
        // The connection went before the file was read: not its end.
        co_await shutDown(state);
        throw SmbException(QStringLiteral("closed"));
    }
    if (!state->cancelled)
        state->fill();
    if (state->inFlight.empty() || state->cancelled) {
        co_await shutDown(state);
        co_return std::nullopt;
    }

    Read read = std::move(state->inFlight.front());
    state->inFlight.pop_front();
    state->bytesInFlight -= read.wanted;
    std::exception_ptr failure;
    std::optional<Smb2Message> answer;
    try {
        answer = co_await std::move(read.answer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (state->cancelled || failure) {
        co_await shutDown(state);
        if (failure && !state->cancelled)
            std::rethrow_exception(failure);
        co_return std::nullopt;
    }
    std::optional<QByteArray> taken
        = answer->status == SmbStatus::endOfFile ? QByteArray() : takeData(*answer, read.wanted);
    if (!taken) {
        co_await shutDown(state);
        throw SmbException(QStringLiteral("bad answer"));
    }
    QByteArray data = std::move(*taken);
    if (data.isEmpty()) {
        co_await shutDown(state);
        co_return std::nullopt;
    }
    // A short chunk is the file's end; what was asked for beyond it is
    // drained by the next call.
    if (quint32(data.size()) < read.wanted)
        state->finished = true;
    else
        state->fill();
    co_return data;
}

SmbReadStream::SmbReadStream(SmbClient *client, QString path, quint64 start, std::optional<quint64> end)
    : _state(std::make_shared<State>())
{
    _state->client = client;
    _state->path = std::move(path);
    _state->start = start;
    _state->end = end;
}

SmbReadStream SmbReadStream::overOpenFile(SmbClient *client, QByteArray fileId, quint64 endOfFile, quint64 start,
                                          std::optional<quint64> end)
{
    SmbReadStream stream(client, QString(), start, end);
    stream._state->keepOpen = true;
    stream._state->opened = true;
    stream._state->fileId = std::move(fileId);
    stream._state->endAtOpen = endOfFile;
    stream._state->position = start;
    return stream;
}

SmbReadStream &SmbReadStream::operator=(SmbReadStream &&other) noexcept
{
    if (this != &other) {
        cancel();
        _state = std::move(other._state);
    }
    return *this;
}

SmbReadStream::~SmbReadStream() { cancel(); }

QCoro::Task<std::optional<QByteArray>> SmbReadStream::next()
{
    if (!_state)
        return []() -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; }();
    return State::nextChunk(_state);
}

void SmbReadStream::cancel()
{
    if (!_state || _state->closed || _state->cancelled)
        return;
    _state->cancelled = true;
    if (_state->busy)
        return; // the running next() closes the file when it resumes
    if (!_state->opened) {
        _state->closed = true;
        return;
    }
    // Runs on by itself; the state lives in the coroutine.
    QCoro::Task<void> closing = State::shutDown(_state);
    Q_UNUSED(closing);
}

QCoro::Task<bool> SmbReadStream::stop()
{
    if (!_state)
        return []() -> QCoro::Task<bool> { co_return true; }();
    return State::stopping(_state);
}

bool SmbReadStream::isClosed() const { return !_state || _state->closed; }

} // namespace zelvo::smb
