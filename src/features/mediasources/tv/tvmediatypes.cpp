/*
 * Gives the television's enums printable names, and decides which URLs its player accepts and in
 * what order a folder's entries appear. The tvName overloads share one helper that indexes a name
 * table by the enum's value. The file action exception builds its text from such a name, and the
 * playability check rests on tvUrlScheme.
 */
#include "features/mediasources/tv/tvmediatypes.h"

#include "core/textfold.h"

#include <algorithm>
#include <array>

namespace zelvo {

namespace {

// The tables are read by position, so each must list the members in the order of its enum. A value
// beyond the table prints as "TvServerKind.?" instead of reading past its end.
template <typename Enum, std::size_t N>
QString named(const char *type, Enum value, const std::array<const char *, N> &members)
{
    const auto index = std::size_t(value);
    return QLatin1String(type) + QLatin1Char('.') + QLatin1String(index < N ? members[index] : "?");
}

// Cuts off the type: "TvFileActionFailure.readOnly" becomes "readOnly". Text without a dot comes
// back whole, as indexOf then answers -1.
QString memberOf(const QString &printed)
{
    return printed.mid(printed.indexOf(QLatin1Char('.')) + 1);
}

} // namespace

QString tvName(TvServerKind value)
{
    return named("TvServerKind", value, std::array {"dlna", "webdav", "ftp", "smb", "usb", "other"});
}

QString tvName(TvServerReach value)
{
    return named("TvServerReach", value, std::array {"inside", "outside", "both"});
}

QString tvName(TvSignInFailure value)
{
    return named("TvSignInFailure", value,
                 std::array {"unreachable", "badLogin", "notFound", "noShares", "chooseShare"});
}

QString tvName(TvFileActionFailure value)
{
    return named("TvFileActionFailure", value,
                 std::array {"forbidden", "exists", "locked", "auth", "unreachable", "invalidTarget", "readOnly",
                             "failed"});
}

QString tvName(TvOutsideCheck value)
{
    return named("TvOutsideCheck", value, std::array {"ok", "badLogin", "notWebdav", "unreachable", "insecure"});
}

QString tvName(TvPlayability value)
{
    return named("TvPlayability", value, std::array {"ok", "unsupported"});
}

// The text is built from _failure, so that member must stay declared before _what. Keeping the
// bytes in the exception makes the pointer from what() valid as long as the exception lives.
TvFileActionException::TvFileActionException(TvFileActionFailure failure)
    : _failure(failure)
    , _what(toString().toUtf8())
{
}

QString TvFileActionException::toString() const
{
    return QStringLiteral("TvFileActionException(") + memberOf(tvName(_failure)) + QLatin1Char(')');
}

std::optional<QString> tvUrlScheme(const std::optional<QString> &url)
{
    if (!url)
        return std::nullopt;
    const qsizetype at = url->indexOf(QLatin1String("://"));
    if (at <= 0)
        return std::nullopt;
    return url->left(at).toLower();
}

TvPlayability tvPlayabilityOf(const std::optional<QString> &url)
{
    // A plain path such as "/disk/a.mkv" has no scheme and would fail the test below, so local
    // files are settled first.
    if (url && (url->startsWith(QLatin1Char('/')) || url->startsWith(QLatin1String("file://"))))
        return TvPlayability::ok;
    const std::optional<QString> scheme = tvUrlScheme(url);
    if (scheme && (*scheme == QLatin1String("http") || *scheme == QLatin1String("https") || *scheme == QLatin1String("ftp")
                   || *scheme == QLatin1String("content")))
        return TvPlayability::ok;
    return TvPlayability::unsupported;
}

int compareTvEntries(const TvServerEntry &a, const TvServerEntry &b)
{
    if (a.isDir != b.isDir)
        return a.isDir ? -1 : 1;
    if (const int byName = naturalCompare(a.name, b.name))
        return byName;
    // Entries whose names compare equal are ordered by id, so their order does not depend on how
    // the server listed them.
    return a.id.compare(b.id);
}

QList<TvServerEntry> sortTvEntries(const QList<TvServerEntry> &entries)
{
    QList<TvServerEntry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TvServerEntry &a, const TvServerEntry &b) { return compareTvEntries(a, b) < 0; });
    return sorted;
}

} // namespace zelvo
