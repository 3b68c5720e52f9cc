/*
 * Builds the parse error by cutting Qt's message at "; scheme = " and redacting the rest together
 * with the caller's words.
 */
#include "data/sources/addresserror.h"

#include "core/redact.h"

namespace zelvo {

FormatError addressError(const QString &what, const QUrl &url)
{
    QString reason = url.errorString();
    const qsizetype parts = reason.indexOf(QLatin1String("; scheme = "));
    if (parts >= 0)
        reason.truncate(parts);
    return FormatError(redactUrls(what + QStringLiteral(": ") + reason));
}

} // namespace zelvo
