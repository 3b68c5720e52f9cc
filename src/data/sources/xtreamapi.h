#pragma once

#include "data/profile.h"
#include "data/sources/iptvsource.h"
#include "data/sources/xtreamhttp.h"

#include <QJsonValue>
#include <QStringList>
#include <memory>

namespace zelvo {

// The source of an Xtream-style account: a client of the provider's
// "player_api.php". It signs in, stores the six list bodies in the cache
// folder as the server sent them (committed together, or not at all),
// fetches details and short guides on demand and builds stream URLs, which
// carry the credentials in their path. It keeps nothing between calls.
class XtreamApi final : public IptvSource {
public:
    // The list actions, in the order their files are written.
    static const QStringList &listActions();

    explicit XtreamApi(Profile profile, const XtreamOptions &options = {});
    ~XtreamApi() override;

    const Profile &profile() const { return _profile; }

    QCoro::Task<AccountInfo> login() override;
    QCoro::Task<bool> loadIndex(QString dir) override;
    QCoro::Task<qint64> downloadLists(QString dir, StaleTest stale, ProgressReport progress) override;
    std::optional<Headers> headersFor(const QString &url) const override;
    QString liveUrl(qint64 streamId) const override;
    QString movieUrl(qint64 streamId, const QString &extension) const override;
    QString episodeUrl(const QString &episodeId, const QString &extension) const override;
    QCoro::Task<QJsonObject> seriesInfo(qint64 seriesId) override;
    QCoro::Task<QJsonObject> vodInfo(qint64 streamId) override;
    QCoro::Task<QList<QJsonObject>> shortEpg(qint64 streamId, qint64 limit = 2) override;
    void close() override;

    // The API address with the credentials and then the request's own
    // parameters, form-encoded ("+" for a blank, a bare name for an empty
    // value).
    QUrl apiUrl(const QList<QPair<QString, QString>> &parameters = {}) const;

    // The account information of a sign-in answer's "user_info".
    static AccountInfo parseAccount(const QJsonObject &userInfo);
    // A list kept in order or a comma-separated string; elements trimmed,
    // lower-cased, empty ones dropped; anything else gives none.
    static std::optional<QStringList> parseOutputFormats(const QJsonValue &value);

private:
    QString streamUrl(const char *kind, const QString &file) const;

    Profile _profile;
    // Shared with the requests that run, which keep it alive past close.
    std::shared_ptr<XtreamHttp> _http;
};

} // namespace zelvo
