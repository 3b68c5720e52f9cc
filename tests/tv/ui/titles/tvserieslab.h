#pragma once

// The series page's tests: the start-up's services on a fresh support
// folder with the loopback provider's account "a" open, its series 501
// answered as a case wants, the account's downloads as stored rows behind
// the real television adapter, and recording stand-ins in the player and
// download hooks.
#include "ui/kit/kitaccount.h"

#include "data/userstore/userstore.h"
#include "features/downloads/downloadservice.h"
#include "tv/downloads/tvdownloadsadapter.h"
#include "tv/ui/kit/tvhooks.h"

#include <QCborMap>
#include <QCoroSignal>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace zelvo::test {

// The player's stand-in keeps what it was asked and returns when told.
class PlayerStandIn {
public:
    QList<TvPlayerRequest> asked;
    bool open = false;

    PlayerStandIn()
    {
        _closer.setSingleShot(true);
        TvHooks::openPlayer = [this](QQuickItem *, TvPlayerRequest screen) { return _play(this, std::move(screen)); };
    }
    ~PlayerStandIn() { TvHooks::openPlayer = nullptr; }

    void close() { _closer.start(0); }

private:
    static QCoro::Task<void> _play(PlayerStandIn *self, TvPlayerRequest screen)
    {
        self->asked.append(std::move(screen));
        self->open = true;
        co_await qCoro(&self->_closer, &QTimer::timeout);
        self->open = false;
    }

    QTimer _closer;
};

// The downloads' stand-in keeps the asks of every start.
class DownloadsStandIn {
public:
    QList<QList<TvDownloadAsk>> asked;

    DownloadsStandIn()
    {
        TvHooks::startDownloads = [this](QQuickItem *, QList<TvDownloadAsk> asks, bool) {
            asked.append(asks);
            return []() -> QCoro::Task<void> { co_return; }();
        };
    }
    ~DownloadsStandIn() { TvHooks::startDownloads = nullptr; }
};

// A stored download of episode id of series 501 in that state.
inline OfflineItem episodeDownload(const QString &episodeId, OfflineStatus status, int n)
{
    OfflineItem item;
    item.id = QStringLiteral("off%1").arg(QDateTime::currentMSecsSinceEpoch() * 1000 + n);
    item.profile = QStringLiteral("a");
    item.key = QStringLiteral("ep:") + episodeId;
    item.item = QStringLiteral("series:501");
    item.title = QStringLiteral("Episode ") + episodeId;
    item.file = item.id + QStringLiteral(".mp4");
    item.st = status;
    QCborMap ep;
    ep.insert(QStringLiteral("id"), episodeId);
    item.ep = ep;
    if (status == OfflineStatus::done) {
        item.done = QDateTime::currentMSecsSinceEpoch();
        item.p = 1;
    }
    return item;
}

// Three seasons as a list of lists: S1 7101 "Low Tide", 7102 "High
// Water", 7103 without a title; S2 7201, 7202; S3 7301. Each 1500 s.
inline QJsonObject threeSeasons()
{
    const auto episode = [](const char *id, int number, const char *title) {
        QJsonObject e{{QStringLiteral("id"), QString::fromLatin1(id)},
                      {QStringLiteral("episode_num"), number},
                      {QStringLiteral("container_extension"), QStringLiteral("mp4")},
                      {QStringLiteral("info"), QJsonObject{{QStringLiteral("duration_secs"), 1500}}}};
        if (*title)
            e.insert(QStringLiteral("title"), QString::fromUtf8(title));
        return e;
    };
    return QJsonObject{
        {QStringLiteral("info"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Harbour Lights")},
                                             {QStringLiteral("plot"), QStringLiteral("A coastal town.")},
                                             {QStringLiteral("genre"), QStringLiteral("Drama")}}},
        {QStringLiteral("episodes"),
         QJsonArray{QJsonArray{episode("7101", 1, "Low Tide"), episode("7102", 2, "High Water"),
                               episode("7103", 3, "")},
                    QJsonArray{episode("7201", 1, "Fog"), episode("7202", 2, "Gale")},
                    QJsonArray{episode("7301", 1, "Calm")}}}};
}

class SeriesLab {
public:
    std::unique_ptr<QTemporaryDir> data = std::make_unique<QTemporaryDir>();
    std::unique_ptr<KitAccount> account;
    std::shared_ptr<TvDownloadsAdapter> adapter;

    ~SeriesLab()
    {
        TvDownloadsAdapter::setActive(nullptr);
        adapter.reset();
        account.reset();
    }

    // Series 501 answers answer (the fixture's own when empty); the
    // downloads are stored before the services start. With open the
    // account is opened.
    bool start(const QJsonObject &answer = {}, const QList<OfflineItem> &downloads = {}, bool open = true)
    {
        const QString dir = providerCopy(data->path(), [&](const QString &path, QJsonDocument &doc) {
            if (path == QStringLiteral("series_info/501.json") && !answer.isEmpty())
                doc = QJsonDocument(answer);
        });
        if (dir.isEmpty())
            return false;
        account = std::make_unique<KitAccount>(dir);
        if (!downloads.isEmpty() && !writeDownloads(downloads))
            return false;
        if (!account->start())
            return false;
        adapter = std::make_shared<TvDownloadsAdapter>(DownloadService::instance());
        TvDownloadsAdapter::setActive(adapter);
        if (!open)
            return true;
        const RefreshOutcome outcome = account->open();
        if (outcome.kind != RefreshOutcomeKind::ok)
            qWarning() << "the account did not open:" << outcome.message.value_or(QString());
        return outcome.kind == RefreshOutcomeKind::ok;
    }

    UserStore *store() const { return AppState::instance().userStore(); }
    FakeProvider &provider() { return account->provider(); }

private:
    bool writeDownloads(const QList<OfflineItem> &items)
    {
        QCborMap map;
        for (const OfflineItem &item : items) {
            map.insert(item.id, item.toJson());
            if (item.st == OfflineStatus::done) {
                const QString file = DownloadService::dir(account->dir().path()) + QLatin1Char('/') + item.file;
                QDir().mkpath(QFileInfo(file).path());
                QFile out(file);
                if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(4096, 'x')) != 4096)
                    return false;
            }
        }
        QCborMap store;
        store.insert(QStringLiteral("items"), map);
        QFile file(account->dir().file(QStringLiteral("offline.json")));
        return file.open(QIODevice::WriteOnly)
            && file.write(QJsonDocument(QCborValue(store).toJsonValue().toObject()).toJson()) > 0;
    }
};

} // namespace zelvo::test
