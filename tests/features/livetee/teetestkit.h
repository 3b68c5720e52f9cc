#pragma once

// Shared pieces of the relay tests: awaiting tasks while the event loop
// runs, reading files back, and the provider's live channels.
#include "support/fakemedia.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace zelvo::test::teekit {

// Runs the task to its end, giving the event loop turns, at most ms.
template <typename T>
std::optional<T> await(QCoro::Task<T> task, int ms = 20000)
{
    auto result = std::make_shared<std::optional<T>>();
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> r, std::shared_ptr<bool> d) -> QCoro::Task<> {
        *r = co_await t;
        *d = true;
    }(std::move(task), result, done);
    QElapsedTimer clock;
    clock.start();
    while (!*done && clock.elapsed() < ms)
        QTest::qWait(5);
    return *result;
}

inline bool awaitVoid(QCoro::Task<> task, int ms = 20000)
{
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
        co_await t;
        *d = true;
    }(std::move(task), done);
    QElapsedTimer clock;
    clock.start();
    while (!*done && clock.elapsed() < ms)
        QTest::qWait(5);
    return *done;
}

// A flag that turns true when the task ends, for checks of what completes when.
inline std::shared_ptr<bool> watch(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
        co_await t;
        *d = true;
    }(std::move(task), done);
    return done;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray liveTs(FakeMedia::Video video = FakeMedia::Video::H264)
{
    QString error;
    const QString path = FakeMedia::liveTsOf(video, &error);
    if (path.isEmpty())
        qWarning() << error;
    return readAll(path);
}

} // namespace zelvo::test::teekit

#include "features/livetee/livetee.h"
#include "support/fakeprovider.h"
#include "support/rawhttp.h"
#include "support/testenv.h"

namespace zelvo::test::teekit {

// The loopback provider with a live channel (101: H.264, keyframe every
// second) and a fresh relay for each case.
class RelayFixture {
public:
    static constexpr qint64 kChannel = 101;
    static constexpr qint64 kFastChannel = 102; // padded to the rate start() is given

    bool start(int fastMbit = 0)
    {
        LiveTee::resetInstance();
        media = FakeMedia::ensure();
        if (!media.isValid()) {
            qWarning() << media.error;
            return false;
        }
        provider = std::make_unique<FakeProvider>(fixturesDir() + QStringLiteral("/provider"));
        provider->setMedia(media);
        QString error;
        const QString h264 = FakeMedia::liveTsOf(FakeMedia::Video::H264, &error);
        if (h264.isEmpty() || !provider->setLiveMedia(kChannel, h264))
            return false;
        if (fastMbit > 0) {
            const QString padded = FakeMedia::liveTsOf(FakeMedia::Video::H264, &error, fastMbit);
            if (padded.isEmpty() || !provider->setLiveMedia(kFastChannel, padded))
                return false;
        }
        return provider->listen();
    }
    void stop()
    {
        LiveTee::resetInstance();
        provider.reset();
        QTest::qWait(20); // let deleted feeds and sockets go
    }
    LiveTee &tee() { return LiveTee::instance(); }
    QString relay(const QString &source)
    {
        return await(tee().urlFor(source)).value_or(QString());
    }
    QString live(qint64 channel = kChannel) { return provider->liveUrl(channel); }
    int upstreamRequests() const
    {
        int n = 0;
        for (const HttpRequest &request : provider->requests())
            n += request.path.startsWith(u"/live/") ? 1 : 0;
        return n;
    }
    static std::unique_ptr<Raw> open(const QString &url, const QByteArray &extra = {}, const QByteArray &method = "GET",
                                     int receiveBuffer = 0)
    {
        const QUrl parsed(url);
        return std::make_unique<Raw>(quint16(parsed.port()), parsed.path(QUrl::FullyEncoded).toUtf8(), extra, method,
                                     receiveBuffer);
    }

    FakeMedia media;
    std::unique_ptr<FakeProvider> provider;
};

} // namespace zelvo::test::teekit
