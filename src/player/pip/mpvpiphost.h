#pragma once

namespace zelvo {

// A player screen as the picture-in-picture and media-session bridges see
// it: an identity only, to tell the screen that owns a bridge from others.
class MpvPipHost {
public:
    virtual ~MpvPipHost() = default;
};

} // namespace zelvo
