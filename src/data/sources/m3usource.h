#pragma once

#include "data/epg/xmltvfetch.h"
#include "data/profile.h"
#include "data/sources/iptvsource.h"

#include <memory>

namespace zelvo {

class XmltvGuide;

// The source's limits. Tests shorten them; the defaults are the product's.
struct M3uSourceOptions {
    int connectTimeoutMs = 12'000;
    int idleTimeoutSeconds = 30; // kept-alive connections
    int loginOpenMs = 20'000;
    int loginHeadMs = 20'000;
    int loginChunkMs = 20'000;
    // The whole sign-in: a server that sends a byte now and then, each
    // within the limit between pieces, must not hold it for ever.
    int loginTotalMs = 60'000;
    int listOpenMs = 30'000;
    int listHeadMs = 60'000;
    int listChunkMs = 60'000;
    // The whole playlist transfer, for the same reason; room for the
    // largest playlist accepted on a slow line.
    int listTotalMs = 900'000;
    qint64 maxPlaylistBytes = 314'572'800; // 300 MiB; exactly that is still accepted
    qint64 progressStepBytes = 524'288;
    XmltvLimits guideLimits;
};

// The source of an M3U account. It signs in by checking that the link
// serves a playlist, downloads the playlist with a conditional request
// into a temporary file, has it converted in a background worker into the
// six list files and the M3U index, and commits those with their meta
// into the account's folder as one set. Every later question is answered from the index; the short guide
// comes from an XMLTV guide index that it keeps fresh in the background.
// Runs on the main loop; it may be destroyed while its operations wait,
// which then end as after close().
class M3uSource final : public IptvSource {
public:
    static constexpr const char *defaultUserAgent = "Zelvo IPTV Streamer/1.0";
    // Beside the lists: {"url" (SHA-256 of the account's link, in hex, so
    // that the link and its credentials are not kept in the clear), "v"
    // (1), "etag", "modified"} of the last download.
    static constexpr const char *metaFileName = "m3u_meta.json";

    explicit M3uSource(Profile profile, M3uSourceOptions options = {});
    ~M3uSource() override;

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

    // Completes when a guide fetch ends; one fetch at a time, a second
    // call waits for the running one. Never throws.
    QCoro::Task<void> refreshGuide();

    const Profile &profile() const { return _profile; }
    // The user agent of the account's requests: its own, else the default.
    static QString userAgentOf(const Profile &profile);
    // The loaded guide index, if any.
    std::optional<XmltvGuide> guide() const;
    bool hasIndex() const;
    // Whether a guide fetch runs now.
    bool isFetchingGuide() const;

    struct State;

private:
    Profile _profile;
    std::shared_ptr<State> _state;
};

} // namespace zelvo
