#include "player/playererror.h"

#include "core/redact.h"

namespace zelvo {

PlayerError::PlayerError(const QString &message)
    : _message(redactUrls(message))
    , _what(_message.toUtf8())
{
}

} // namespace zelvo
