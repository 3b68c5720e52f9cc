#pragma once

// The player screen's tests: a real account on the loopback provider, a
// shown OpenGL window the screen draws into, and a downloads service that
// counts the pauses and resumes a screen asks for.
#include "features/downloads/countingdownloads.h"
#include "player/mediafiles.h"
#include "player/playertestkit.h"
#include "ui/kit/kitaccount.h"
#include "ui/player/screen/playerscreen.h"

#include <QHash>
#include <QQuickWindow>

namespace zelvo::test {

// Installs a counting downloads service for the case and answers it.
inline CountingDownloads &installCountingDownloads()
{
    auto fake = std::make_unique<CountingDownloads>();
    CountingDownloads &ref = *fake;
    DownloadService::setInstance(std::move(fake));
    return ref;
}

// A movie of the catalogue shape, for titles played from a local file.
inline std::shared_ptr<Movie> testMovie(qint64 id, const QString &name)
{
    auto movie = std::make_shared<Movie>();
    movie->section = Section::movies;
    movie->key = QStringLiteral("movie:%1").arg(id);
    movie->name = name;
    movie->title = name;
    movie->streamId = id;
    movie->extension = QStringLiteral("mkv");
    return movie;
}

// A screen set up inside window's content item, filling it.
inline std::unique_ptr<PlayerScreen> showScreen(QQuickWindow &window, ChannelPtr channel, QList<ChannelPtr> list,
                                                std::optional<VodTarget> vod,
                                                std::optional<PlayerHandoff> handoff = std::nullopt)
{
    auto screen = std::make_unique<PlayerScreen>(window.contentItem());
    screen->setSize(window.contentItem()->size());
    screen->setInputs(std::move(channel), std::move(list), std::move(vod), handoff);
    screen->setUp();
    return screen;
}

inline MpvPlayer *activePlayer(PlayerScreen &screen)
{
    return screen.player() && screen.player()->active() ? screen.player()->active()->player() : nullptr;
}

inline double positionOf(PlayerScreen &screen)
{
    MpvPlayer *player = activePlayer(screen);
    return player ? player->position().value_or(-1) : -1;
}

} // namespace zelvo::test
