#pragma once

// The loopback provider serving movies from files the test makes, and the
// helpers the downloads' tests read it with.
#include "support/fakeprovider.h"
#include "support/randomfile.h"
#include "support/testenv.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace zelvo::test {

constexpr qint64 kMiB = 1024 * 1024;

inline QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

struct ProviderFixture {
    QTemporaryDir media;
    FakeProvider provider{fixturesDir() + QStringLiteral("/provider")};

    // Movie 1001 (and on) plays a random file of the given size.
    bool serve(qint64 streamId, qint64 size, quint32 seed)
    {
        const QString path = media.filePath(QStringLiteral("%1.mp4").arg(streamId));
        if (!writeRandomFile(path, size, seed))
            return false;
        provider.setVodFile(streamId, path);
        return true;
    }
    QString fileOf(qint64 streamId) const { return media.filePath(QStringLiteral("%1.mp4").arg(streamId)); }
    QString url(qint64 streamId) const { return provider.movieUrl(streamId, QStringLiteral("mp4")); }

    // The requests for movie streams, in order.
    QList<HttpRequest> streamRequests() const
    {
        QList<HttpRequest> out;
        for (const HttpRequest &request : provider.requests()) {
            if (request.path.contains(QLatin1String("/movie/")))
                out.append(request);
        }
        return out;
    }
};

} // namespace zelvo::test
