#pragma once

#include "data/sources/accountinfo.h"

#include <optional>

namespace zelvo {

class DownloadService;

// One rule for every player screen: an account is single-connection when
// its provider reports a maximum of exactly 1 connection. A missing value,
// or 0 (the provider gives none), does not count: treating 0 as "below 2"
// would pause all downloads of such accounts for nothing.
bool isSingleConnection(const std::optional<AccountInfo> &info);

// The pause a player screen of a single-connection account keeps on the
// running downloads while it is open: taken at set-up, handed to the
// screen that replaces it or closes it, released by the last holder.
class DownloadHold {
public:
    explicit DownloadHold(DownloadService &downloads) : _downloads(&downloads) {}

    // At set-up: a hold handed over is kept without pausing again; else a
    // streaming single-connection screen pauses active downloads. A title
    // that plays from a downloaded copy holds nothing.
    void atSetUp(bool single, bool local, bool handedOver);
    // A closed screen handed its hold over after the first start: kept
    // when this screen needs it, else released at once.
    void takeOver(bool single, bool local);
    // Gives the hold to whoever asks (a replacing or closing screen); true
    // when there was one to give.
    bool handOver();
    // Tear-down of the last holder.
    void release();

    bool held() const { return _held; }

private:
    DownloadService *_downloads;
    bool _held = false;
};

} // namespace zelvo
