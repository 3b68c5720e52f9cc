#pragma once

// The television downloads' tests: a fresh application state on a private
// support folder with the loopback provider's account open (signed in, no
// list refresh), a download manager of its own and the adapter over it.
#include "data/securestorage.h"
#include "data/settings/settingsstore.h"
#include "features/downloads/downloadservice.h"
#include "state/appstate.h"
#include "state/deviceidentity.h"
#include "support/fakeprovider.h"
#include "support/randomfile.h"
#include "support/testenv.h"
#include "tv/downloads/tvdownloadsadapter.h"
#include "tv/storage/tvstorage.h"

#include <QCoroTask>
#include <QCborMap>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

namespace zelvo::test {

inline ItemPtr movieItem(qint64 streamId, const QString &extension = QStringLiteral("mp4"))
{
    auto movie = std::make_shared<Movie>();
    movie->section = Section::movies;
    movie->streamId = streamId;
    movie->key = QStringLiteral("movie:%1").arg(streamId);
    movie->name = QStringLiteral("Movie %1").arg(streamId);
    movie->extension = extension;
    return movie;
}

inline TvDownloadRequest movieRequest(qint64 streamId)
{
    return {movieItem(streamId), std::nullopt, std::nullopt};
}

// Episodes e1, e2, … of one series.
inline QList<TvDownloadRequest> seasonRequests(int count)
{
    auto series = std::make_shared<Series>();
    series->section = Section::series;
    series->seriesId = 501;
    series->key = QStringLiteral("series:501");
    series->name = QStringLiteral("Show");
    QList<TvDownloadRequest> requests;
    for (int i = 1; i <= count; ++i) {
        Episode episode;
        episode.id = QStringLiteral("e%1").arg(i);
        episode.season = 1;
        episode.number = i;
        requests.append({series, episode, QStringLiteral("S1 E%1").arg(i)});
    }
    return requests;
}

// An item id as the manager makes them ("off" and the creation time in
// microseconds): the n-th of a few made now.
inline QString freshId(int n)
{
    return QStringLiteral("off%1").arg(QDateTime::currentMSecsSinceEpoch() * 1000 + n);
}

// "offline.json" holding these items.
inline bool writeStore(const QString &path, const QList<OfflineItem> &items)
{
    QCborMap map;
    for (const OfflineItem &item : items)
        map.insert(item.id, item.toJson());
    QCborMap store;
    store.insert(QStringLiteral("items"), map);
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(QJsonDocument(QCborValue(store).toJsonValue().toObject()).toJson()) > 0;
}

class TvDownloadsLab {
public:
    SupportDir dir;
    QTemporaryDir media;
    FakeProvider provider{fixturesDir() + QStringLiteral("/provider")};
    std::unique_ptr<DownloadService> manager;
    std::unique_ptr<TvDownloadsAdapter> adapter;

    TvDownloadsLab()
    {
        SecureStorage::setInstanceForTest(std::make_unique<MemorySecureStorage>());
        AppState::setInstanceForTest(nullptr);
        DownloadService::setTtl(std::chrono::days(7));
    }
    ~TvDownloadsLab()
    {
        adapter.reset();
        manager.reset();
        DeviceIdentity::retentionDaysHook = {};
        AppState::setInstanceForTest(nullptr);
        QTest::qWait(20);
        SecureStorage::setInstanceForTest(nullptr);
        DownloadService::setTtl(std::chrono::days(7));
    }

    // With wire, the adapter's start-up wiring runs (hooks, a pumping queue);
    // without it only the manager starts, and nothing is ever transferred.
    bool start(bool wire)
    {
        if (!provider.listen(0))
            return false;
        AppState &state = AppState::instance();
        QCoro::waitFor(state.init());
        if (!state.hasSettings())
            return false;
        state.settings().setAutoRefreshOnOpen(false);
        manager = std::make_unique<DownloadService>();
        adapter = std::make_unique<TvDownloadsAdapter>(*manager);
        if (wire)
            QCoro::waitFor(adapter->init());
        else
            QCoro::waitFor(manager->init(state.root()));
        const Profile account(QStringLiteral("a"), QStringLiteral("A"), provider.baseUrl(), QStringLiteral("demo"),
                              QStringLiteral("demo-pass"));
        QCoro::waitFor(state.profiles().upsert(account));
        QCoro::waitFor(state.openProfile(account));
        return state.source() != nullptr;
    }

    SettingsStore &settings() { return AppState::instance().settings(); }

    TvDownloadResult enqueue(QList<TvDownloadRequest> requests)
    {
        return QCoro::waitFor(adapter->enqueue(QStringLiteral("a"), std::move(requests)));
    }

    // Requests for stream files (movies and episodes), in order.
    QList<HttpRequest> streamRequests() const
    {
        QList<HttpRequest> out;
        for (const HttpRequest &request : provider.requests()) {
            if (request.path.contains(QLatin1String("/movie/")) || request.path.contains(QLatin1String("/series/")))
                out.append(request);
        }
        return out;
    }

    // HEAD answers of this size for a movie (no file behind it).
    void announce(qint64 streamId, qint64 size)
    {
        provider.setHeadAnswer(QStringLiteral("*/movie/*/%1.mp4").arg(streamId), "HEAD", 200, {}, size);
    }
    void announceEpisode(const QString &id, qint64 size)
    {
        provider.setHeadAnswer(QStringLiteral("*/series/*/%1.mp4").arg(id), "HEAD", 200, {}, size);
    }
};

} // namespace zelvo::test
