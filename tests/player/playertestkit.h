#pragma once

// Shared by the player tests: a shown window for the video, coroutine
// outcomes that tests wait for with bounded QTRY loops (QCoro::waitFor
// hangs when the task throws), and the picture check.

#include "player/mpv/mpvplayer.h"
#include "support/fakemedia.h"
#include "support/fakeprovider.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <clocale>
#include <memory>
#include <optional>

namespace zelvo::test {

template<typename T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    QString error;
};

template<>
struct Outcome<void> {
    bool done = false;
    QString error;
};

template<typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome->value = co_await std::move(task);
    } catch (const std::exception &error) {
        outcome->error = QString::fromUtf8(error.what());
        if (outcome->error.isEmpty())
            outcome->error = QStringLiteral("failed");
    }
    outcome->done = true;
}

// Starts the task and answers its outcome, filled in when it ends.
template<typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    collect(std::move(task), outcome);
    return outcome;
}

// A property as libmpv reads it back, waiting at most 5 s; an error reply
// when it could not be read.
inline MpvReply readProperty(MpvPlayer *player, const QString &name)
{
    auto reply = std::make_shared<MpvReply>(MpvReply{MPV_ERROR_GENERIC, {}});
    auto done = std::make_shared<bool>(false);
    [](MpvPlayer::Request request, std::shared_ptr<MpvReply> out, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        *out = co_await request;
        *flag = true;
    }(player->getProperty(name), reply, done);
    if (!QTest::qWaitFor([&] { return *done; }, 5000))
        return {MPV_ERROR_GENERIC, {}};
    return *reply;
}

// A shown OpenGL window whose content item is the players' surface.
inline std::unique_ptr<QQuickWindow> videoWindow()
{
    auto window = std::make_unique<QQuickWindow>();
    window->resize(320, 240);
    window->setColor(Qt::black);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the video window was not exposed");
    return window;
}

// The share of pixels that are clearly coloured (the test picture's bars),
// as opposed to black, grey or white.
inline double colouredShare(const QImage &image)
{
    if (image.isNull())
        return 0;
    qint64 coloured = 0;
    qint64 total = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            const QColor colour = image.pixelColor(x, y);
            ++total;
            if (colour.hsvSaturation() > 120 && colour.value() > 80)
                ++coloured;
        }
    }
    return total ? double(coloured) / double(total) : 0;
}

// The process set-up the player needs before its first window.
inline void prepareVideoProcess()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

inline void useCNumericLocale()
{
    // libmpv refuses to start under any other numeric locale.
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace zelvo::test

#define ZELVO_PLAYER_TEST_MAIN(TestClass)                                                                              \
    ZELVO_TEST_FUNCTION(TestClass)(int argc, char **argv)                                                              \
    {                                                                                                                  \
        zelvo::test::prepareVideoProcess();                                                                            \
        QGuiApplication app(argc, argv);                                                                               \
        zelvo::test::useCNumericLocale();                                                                              \
        /* The test machines have no sound device. */                                                                  \
        zelvo::MpvPlayer::extraOptions = {{QStringLiteral("ao"), QStringLiteral("null")}};                             \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
