#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace zelvo::smb {

class SmbClient;

// The bytes of one file as a stream of chunks, in file order, from `start`
// up to `end` (the first byte not wanted; none: to the end of the file).
// Nothing is sent until the first `next()`. Several READs stay in flight;
// their answers are delivered in order. The file is closed when the stream
// ends, fails, is cancelled or is destroyed.
class SmbReadStream {
public:
    SmbReadStream(SmbClient *client, QString path, quint64 start, std::optional<quint64> end);
    // Over a file the caller opened and keeps: nothing is opened or closed.
    static SmbReadStream overOpenFile(SmbClient *client, QByteArray fileId, quint64 endOfFile, quint64 start,
                                      std::optional<quint64> end);
    SmbReadStream(SmbReadStream &&) noexcept = default;
    SmbReadStream &operator=(SmbReadStream &&) noexcept;
    ~SmbReadStream();

    // The next chunk; none once the file is read (and closed). Fails with
    // SmbException; the file is then closed.
    QCoro::Task<std::optional<QByteArray>> next();
    // Stops reading and closes the file; a `next()` still waiting answers
    // none. Does nothing on a stream that never sent anything.
    void cancel();
    // Cancels, and waits for the answers still on their way, so the
    // connection is quiet for another stream. False when that is not known:
    // a next() was running, or a cancel already closes in the background.
    QCoro::Task<bool> stop();
    // The stream has ended and its file is closed (or was never opened).
    bool isClosed() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace zelvo::smb
