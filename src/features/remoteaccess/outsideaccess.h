#pragma once

#include "data/servers/mediaconnection.h"
#include "homenet/webdav/webdavclient.h"
#include "l10n/applocalizations.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace zelvo {

// What the sign-in sheet answers: the normalised https address, the trimmed
// user name and the password as typed.
struct OutsideLogin {
    QString address;
    QString username;
    QString password;
    bool operator==(const OutsideLogin &) const = default;
};

// The reach sheet's answer: a reach, or none to sign in again.
struct _ReachPick {
    std::optional<MediaReach> reach;
};

// The connection to save with its reach and endpoint, and the outside
// password to store (none: keep the stored one).
using OutsideUse = std::pair<MediaConnection, std::optional<QString>>;

// The https address a typed text names: "https://" put in front of a text
// without a scheme, the path ending in "/", user information, query and
// fragment dropped; none for anything but https with a host.
std::optional<QString> parseOutsideAddress(const QString &text);
// The trimmed, lower-cased text begins with "http://".
bool isCleartextAddress(const QString &text);
QString remoteCheckError(const AppLocalizations &l10n, WebdavCheck check);
// "Home + Outside", "Outside", or none (no endpoint, or reached inside).
std::optional<QString> remoteReachTag(const AppLocalizations &l10n, const MediaConnection &connection);

// The two sheets and the calling page, as askOutsideUse sees them.
struct OutsideSheets {
    // None: closed without a choice.
    std::function<QCoro::Task<std::optional<_ReachPick>>(QString shownAddress, std::optional<MediaReach> current,
                                                         bool signedIn)>
        reach;
    // None: closed without a login.
    std::function<QCoro::Task<std::optional<OutsideLogin>>(QString address, std::optional<QString> username)> signIn;
    // Whether the calling page is still shown.
    std::function<bool()> shown;
};

// The reach sheet, then the sign-in sheet where needed; none when a sheet
// was closed or the page went. Saves nothing.
QCoro::Task<std::optional<OutsideUse>> askOutsideUse(OutsideSheets sheets, MediaConnection connection, QString address,
                                                     std::optional<MediaReach> current);

} // namespace zelvo
