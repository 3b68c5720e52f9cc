#pragma once

#include "core/errors.h"
#include "l10n/applocalizations.h"

#include <QtGlobal>

// What one SMB folder listing may take: a broken or hostile server must not
// fill memory with QUERY_DIRECTORY answers. Past a limit the listing fails
// whole.
namespace zelvo::smb::listing {

// The bytes of all the listing's answers together: enough for the entry
// limit with long names.
inline constexpr qint64 maxBytes = 32LL * 1024 * 1024;
inline constexpr qsizetype maxEntries = 100000;
// QUERY_DIRECTORY rounds; a server that never says "no more files" ends
// here at the latest.
inline constexpr int maxRounds = 100000;

// Worded when it is made, so that friendlyError shows it as it stands.
[[noreturn]] inline void failTooLarge()
{
    throw XtreamException(deviceL10n()->pick(QStringLiteral("This folder's listing is too large."),
                                             QStringLiteral("Bu klasörün listesi çok büyük.")));
}

} // namespace zelvo::smb::listing
