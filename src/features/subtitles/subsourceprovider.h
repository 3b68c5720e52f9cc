#pragma once

#include "features/subtitles/servicehttp.h"
#include "features/subtitles/subtitleaccounts.h"
#include "features/subtitles/subtitletypes.h"

#include <QCoroTask>
#include <QJsonValue>

namespace zelvo {

// The SubSource API: the title first, then one subtitle list per wanted
// language, downloads as ZIP archives. Needs the user's key; every failure
// is a SubtitleServiceException for "subsource".
class SubSourceProvider {
public:
    explicit SubSourceProvider(SubtitleAccounts *accounts, QString host = defaultApiHost());

    const QString &host() const { return _host; }

    QCoro::Task<QList<OnlineSubtitle>> search(SubtitleQuery query);
    QCoro::Task<FetchedSubtitle> download(OnlineSubtitle result, std::optional<SubtitleQuery> query);
    // None when the key works, else why not. Never throws.
    QCoro::Task<std::optional<SubtitleServiceFailure>> check();

    // The id of the best title of a title search's reply, or none.
    static std::optional<qint64> pickTitle(const QJsonValue &reply, const SubtitleQuery &query);
    // The results of a subtitle list; with an episode, releases that name
    // another episode are dropped.
    static QList<OnlineSubtitle> parseSubtitles(const QJsonValue &reply, const SubtitleQuery &query);
    // The two-letter code of a SubSource language name.
    static QString _iso(const QString &name);
    // The SubSource language name of a two-letter code, or empty.
    static QString languageName(const QString &code);

    static QString defaultApiHost() { return QStringLiteral("api.subsource.net"); }

private:
    // The decoded reply, or none for 404.
    QCoro::Task<std::optional<QJsonValue>> _get(ServiceClient *client, QString path,
                                                QList<QPair<QString, QString>> params);
    HttpHeaders _headers() const;

    SubtitleAccounts *_accounts;
    QString _host;
};

} // namespace zelvo
