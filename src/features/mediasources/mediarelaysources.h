#pragma once

#include "data/servers/mediaconnection.h"
#include "features/mediasources/mediaentry.h"
#include "homenet/relay/relaysource.h"

#include <memory>
#include <optional>

namespace zelvo {

class RelayKeeper;

// The relay's readers of one SMB or FTP file of a saved server. Each keeps
// one signed-in connection for a few seconds after a range (RelayKeeper),
// so the next range, a seek, reads at once; a range that finds the kept
// connection closed by the server signs in anew, once. The password stays
// with the source for as long as the relay keeps its entry.
//
// What both share: the server, the file, the password and the keeper.
class KeptRelaySource : public RelaySource {
public:
    KeptRelaySource(MediaConnection connection, MediaEntry entry, std::optional<QString> password);
    ~KeptRelaySource() override;

protected:
    MediaConnection _connection;
    MediaEntry _entry;
    std::optional<QString> _password;
    std::shared_ptr<RelayKeeper> _keeper;
};

class SmbRelaySource : public KeptRelaySource {
public:
    using KeptRelaySource::KeptRelaySource;
    // The listed size when above 0, else the server's end of file.
    QCoro::Task<qint64> size() override;
    // READs of the file the kept connection holds open.
    std::unique_ptr<RelayChunks> read(qint64 start, qint64 end) override;
};

class FtpRelaySource : public KeptRelaySource {
public:
    using KeptRelaySource::KeptRelaySource;
    // The listed size when above 0, else SIZE; no answer fails with
    // MediaSourceException("size").
    QCoro::Task<qint64> size() override;
    // REST and RETR on the kept control connection; exactly end - start
    // bytes, and the data connection dropped without waiting for the
    // transfer's end reply (read later, before the connection is reused).
    std::unique_ptr<RelayChunks> read(qint64 start, qint64 end) override;
};

} // namespace zelvo
