#include "player/playererror.h"

#include "core/redact.h"

namespace zelvo {

PlayerError::PlayerError(const QString &message)
    : PlayerError(Redacted{}, redactUrls(message))
{
}

PlayerError::PlayerError(Redacted, const QString &message)
    : _message(message)
    , _what(_message.toUtf8())
{
}

PlayerError PlayerError::aboutLink(const QString &format, const QString &link, const QString &detail)
{
    // Only the link is redacted: the whole text would be read as credentials
    // where a link ends in a word such as "user" and the detail follows.
    const QString shown = redactUrls(link);
    return PlayerError(Redacted{}, detail.isNull() ? format.arg(shown) : format.arg(shown, detail));
}

} // namespace zelvo
