#pragma once

#include "features/subtitles/servicehttp.h"
#include "features/subtitles/subtitleaccounts.h"
#include "features/subtitles/subtitletypes.h"

#include <QCoroTask>

namespace zelvo {

// The OpenSubtitles REST API (v1): search, download with the user's
// account when one is stored, and the account check. Every failure is a
// SubtitleServiceException for "opensubtitles". Sign-in state lives in
// memory only.
class OpenSubtitlesProvider {
public:
    explicit OpenSubtitlesProvider(SubtitleAccounts *accounts, QString defaultHost = defaultApiHost());

    SubtitleAccounts *accounts() const { return _accounts; }
    // The host of search, download and check; a login's "base_url" moves it.
    const QString &host() const { return _host; }
    const std::optional<QString> &token() const { return _token; }
    const std::optional<QString> &signedInUser() const { return _signedInUser; }
    const QString &defaultHost() const { return _defaultHost; }

    QCoro::Task<QList<OnlineSubtitle>> search(SubtitleQuery query);
    QCoro::Task<FetchedSubtitle> download(OnlineSubtitle result);
    // None when the service answers, else why not. Never throws.
    QCoro::Task<std::optional<SubtitleServiceFailure>> check();

    // A search reply's results in its order; throws std::runtime_error on
    // a reply of the wrong shape.
    static QList<OnlineSubtitle> parseOpenSubtitles(const QByteArray &text);

    // The API's public host (a configuration value).
    static QString defaultApiHost() { return QStringLiteral("api.opensubtitles.com"); }

private:
    HttpHeaders _headers(bool json = false) const;
    // Signs in when a user and a password are stored and the held token is
    // not theirs. Throws the exception for refusals and bad statuses, a
    // ServiceNetworkError when no answer came.
    QCoro::Task<void> _signIn(ServiceClient *client);

    SubtitleAccounts *_accounts;
    QString _defaultHost;
    QString _host;
    std::optional<QString> _token;
    std::optional<QString> _signedInUser;
};

} // namespace zelvo
