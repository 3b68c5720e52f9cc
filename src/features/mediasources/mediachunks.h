#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <optional>

namespace zelvo {

// The bytes of one file as they arrive, chunk by chunk, from whichever
// protocol carries them. A source that goes quiet for the stall limit
// fails with its protocol's time-out error.
class MediaChunks {
public:
    virtual ~MediaChunks() = default;
    // The next chunk; none once the file is read.
    virtual QCoro::Task<std::optional<QByteArray>> next() = 0;
    // Stops reading: the rest of the transfer is dropped unread.
    virtual void stop() = 0;
};

} // namespace zelvo
