#pragma once

// A downloads service that counts the pauses and resumes a player screen
// asks for, with the copies it reports as downloaded.
#include "features/downloads/downloadservice.h"

#include <QHash>

namespace zelvo::test {

class CountingDownloads : public DownloadService {
public:
    bool hasActive() const override { return active; }
    std::optional<QString> localPath(const QString &, const QString &itemKey) const override
    {
        return copies.contains(itemKey) ? std::optional<QString>(copies.value(itemKey)) : std::nullopt;
    }
    QCoro::Task<void> pauseForPlayback() override
    {
        ++pauses;
        co_return;
    }
    QCoro::Task<void> resumeAfterPlayback() override
    {
        ++resumes;
        co_return;
    }

    bool active = false;
    QHash<QString, QString> copies; // item key → local file
    int pauses = 0;
    int resumes = 0;
};

} // namespace zelvo::test
