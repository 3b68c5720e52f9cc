/*
 * Translates between the television's enums and those of the saved servers, autodetection, file
 * actions and WebDAV checks, without any shared state. The switches carry no default label, so a
 * compiler that checks enum switches can point out a member added later. The return behind a
 * switch answers for a value outside the listed members, with one fixed member per function. Not
 * all mappings can be undone, since some source members share one target.
 */
#include "features/mediasources/tv/tvmediabackend.h"

// Each mapping goes member by member, never by position: the enums may grow
// or be reordered on either side.
namespace zelvo {

MediaSourceType mediaSourceTypeOf(TvServerKind kind)
{
    switch (kind) {
    case TvServerKind::dlna: return MediaSourceType::dlna;
    case TvServerKind::webdav: return MediaSourceType::webdav;
    case TvServerKind::ftp: return MediaSourceType::ftp;
    case TvServerKind::smb: return MediaSourceType::smb;
    // Neither kind has a saved type of its own, so both collapse into dlna. The way back loses
    // them: usb becomes dlna here, and tvServerKindOf(dlna) answers TvServerKind::dlna.
    case TvServerKind::usb:
    case TvServerKind::other: return MediaSourceType::dlna;
    }
    return MediaSourceType::dlna;
}

TvServerKind tvServerKindOf(MediaSourceType type)
{
    switch (type) {
    case MediaSourceType::dlna: return TvServerKind::dlna;
    case MediaSourceType::webdav: return TvServerKind::webdav;
    case MediaSourceType::ftp: return TvServerKind::ftp;
    case MediaSourceType::smb: return TvServerKind::smb;
    }
    // Only a value outside the four types gets here; usb is never an answer of this function.
    return TvServerKind::other;
}

MediaReach mediaReachOf(TvServerReach reach)
{
    switch (reach) {
    case TvServerReach::inside: return MediaReach::inside;
    case TvServerReach::outside: return MediaReach::outside;
    case TvServerReach::both: return MediaReach::both;
    }
    return MediaReach::inside;
}

TvServerReach tvServerReachOf(MediaReach reach)
{
    switch (reach) {
    case MediaReach::inside: return TvServerReach::inside;
    case MediaReach::outside: return TvServerReach::outside;
    case MediaReach::both: return TvServerReach::both;
    }
    return TvServerReach::inside;
}

TvSignInFailure tvSignInFailureOf(AutodetectFailure failure)
{
    switch (failure) {
    case AutodetectFailure::unreachable: return TvSignInFailure::unreachable;
    case AutodetectFailure::badLogin: return TvSignInFailure::badLogin;
    case AutodetectFailure::notFound: return TvSignInFailure::notFound;
    case AutodetectFailure::noShares: return TvSignInFailure::noShares;
    case AutodetectFailure::chooseShare: return TvSignInFailure::chooseShare;
    }
    return TvSignInFailure::unreachable;
}

TvFileActionFailure tvFileActionFailureOf(FileActionFailure failure)
{
    switch (failure) {
    case FileActionFailure::forbidden: return TvFileActionFailure::forbidden;
    case FileActionFailure::exists: return TvFileActionFailure::exists;
    case FileActionFailure::locked: return TvFileActionFailure::locked;
    case FileActionFailure::auth: return TvFileActionFailure::auth;
    case FileActionFailure::unreachable: return TvFileActionFailure::unreachable;
    case FileActionFailure::invalidTarget: return TvFileActionFailure::invalidTarget;
    case FileActionFailure::readOnly: return TvFileActionFailure::readOnly;
    case FileActionFailure::failed: return TvFileActionFailure::failed;
    }
    return TvFileActionFailure::failed;
}

TvOutsideCheck tvOutsideCheckOf(std::optional<WebdavCheck> check)
{
    // This has to precede the switch, because dereferencing an empty optional is undefined
    // behaviour.
    if (!check)
        return TvOutsideCheck::unreachable;
    switch (*check) {
    case WebdavCheck::ok: return TvOutsideCheck::ok;
    // TvOutsideCheck has no member for a refused access, so forbidden is shown as a bad login.
    case WebdavCheck::badLogin:
    case WebdavCheck::forbidden: return TvOutsideCheck::badLogin;
    case WebdavCheck::notWebdav: return TvOutsideCheck::notWebdav;
    case WebdavCheck::unreachable: return TvOutsideCheck::unreachable;
    case WebdavCheck::insecure: return TvOutsideCheck::insecure;
    }
    return TvOutsideCheck::unreachable;
}

} // namespace zelvo
