#pragma once

#include "core/errors.h"
#include "l10n/applocalizations.h"

#include <QString>
#include <chrono>

// What one folder listing of a home server may take, the same for every
// listing client: a broken or hostile server must neither fill memory nor
// hold a listing open for ever. Past a limit the listing fails whole.
namespace zelvo::listing {

// The bytes of one listing's answers together; enough for the entry limit
// with long names.
inline constexpr qint64 maxBodyBytes = 32LL * 1024 * 1024;
inline constexpr qsizetype maxEntries = 100000;
// One line of a line protocol (a control reply line, a LIST or MLSD line).
inline constexpr qsizetype maxLineBytes = 64 * 1024;
// From the first request to the last entry, however the server trickles.
inline constexpr std::chrono::milliseconds deadline {60000};

inline QString tooLargeText(const AppLocalizations &l)
{
    return l.pick(QStringLiteral("This folder's listing is too large."),
                  QStringLiteral("Bu klasörün listesi çok büyük."));
}

inline QString deadlineText(const AppLocalizations &l)
{
    return l.pick(QStringLiteral("The server didn't respond in time."),
                  QStringLiteral("Sunucu zamanında yanıt vermedi."));
}

// A listing given up at one of the limits. It is worded when it is made,
// so that friendlyError shows its text as it stands.
class LimitError : public XtreamException {
public:
    enum class Kind { tooLarge, deadline };

    LimitError(Kind kind, const AppLocalizations &l)
        : XtreamException(kind == Kind::tooLarge ? tooLargeText(l) : deadlineText(l))
        , _kind(kind)
    {
    }

    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

[[noreturn]] inline void failTooLarge()
{
    throw LimitError(LimitError::Kind::tooLarge, *deviceL10n());
}

[[noreturn]] inline void failDeadline()
{
    throw LimitError(LimitError::Kind::deadline, *deviceL10n());
}

} // namespace zelvo::listing
