#pragma once

#include "data/servers/mediaconnection.h"
#include "features/mediasources/mediaentry.h"
#include "homenet/relay/relaysource.h"

#include <optional>

namespace zelvo {

// The relay's readers of one SMB or FTP file of a saved server. Each call
// makes its own client and closes it; the password stays with the source
// for as long as the relay keeps its entry.
class SmbRelaySource : public RelaySource {
public:
    SmbRelaySource(MediaConnection connection, MediaEntry entry, std::optional<QString> password);
    // The listed size when above 0, else the server's end of file.
    QCoro::Task<qint64> size() override;
    std::unique_ptr<RelayChunks> read(qint64 start, qint64 end) override;

private:
    MediaConnection _connection;
    MediaEntry _entry;
    std::optional<QString> _password;
};

class FtpRelaySource : public RelaySource {
public:
    FtpRelaySource(MediaConnection connection, MediaEntry entry, std::optional<QString> password);
    // The listed size when above 0, else SIZE; no answer fails with
    // MediaSourceException("size").
    QCoro::Task<qint64> size() override;
    // REST and RETR; exactly end - start bytes, and the data connection
    // dropped without waiting for the transfer's end reply.
    std::unique_ptr<RelayChunks> read(qint64 start, qint64 end) override;

private:
    MediaConnection _connection;
    MediaEntry _entry;
    std::optional<QString> _password;
};

} // namespace zelvo
