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
