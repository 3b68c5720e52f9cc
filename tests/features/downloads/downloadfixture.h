/*
 * Lets a test run a download manager, stop it and start another over the same files. The folder,
 * clock and downloader belong to the fixture and outlast each manager, so what one left behind is
 * there for the next. Tests can also read or write the store file directly between runs.
 */
#pragma once

// A download manager over a private support folder, a scripted downloader
// and a clock the test moves.
#include "features/downloads/downloadservice.h"
#include "features/downloads/scripteddownloader.h"
#include "support/settle.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace zelvo::test {

// 24 × 3600 × 1,000,000 microseconds.
constexpr qint64 kDayUs = 86'400'000'000;
// 2026-01-01 in microseconds since the epoch.
constexpr qint64 kStartUs = 1'767'225'600'000'000;

struct ManagerFixture {
    SupportDir dir;
    std::shared_ptr<qint64> clock = std::make_shared<qint64>(kStartUs);
    std::shared_ptr<ScriptedDownloader> downloader = std::make_shared<ScriptedDownloader>();
    std::unique_ptr<DownloadService> manager;

    // The lifetime is static, so a value set by one test would carry over into the next.
    ManagerFixture() { DownloadService::setTtl(std::chrono::days(7)); }
    ~ManagerFixture()
    {
        // The manager goes first, while its folder still exists.
        manager.reset();
        DownloadService::setTtl(std::chrono::days(7));
    }

    QString storePath() const { return dir.file(QStringLiteral("offline.json")); }
    QString downloadDir() const { return DownloadService::dir(dir.path()); }

    void writeStore(const QByteArray &text) const
    {
        QFile file(storePath());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
    }
    QByteArray readStore() const
    {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A second call acts as a restart: the assignment destroys the previous manager before init
    // runs on the new one. A failed init only warns, and the manager is still returned.
    DownloadService &start()
    {
        std::shared_ptr<qint64> now = clock;
        manager = std::make_unique<DownloadService>(downloader, [now] { return *now; });
        if (!succeeds(manager->init(dir.path())))
            qWarning("init failed");
        return *manager;
    }

    // For example, id 7 gives the key and item "movie:7" and the title "Movie 7".
    static DownloadRequest movie(const QString &profile, int id)
    {
        DownloadRequest request;
        request.profile = profile;
        request.key = QStringLiteral("movie:%1").arg(id);
        request.item = request.key;
        request.title = QStringLiteral("Movie %1").arg(id);
        request.ext = QStringLiteral("mp4");
        return request;
    }
};

// A file with some bytes in it, its folder made first.
inline void touch(const QString &path, const QByteArray &bytes = "x")
{
    // QFile does not create missing folders, so without this the open would fail.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

} // namespace zelvo::test
