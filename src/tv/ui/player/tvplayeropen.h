#pragma once

#include "data/catalog/catalog.h"
#include "tv/ui/kit/tvhooks.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QQuickItem;

namespace zelvo {

class TvVideo;

// Pushes the player page over context with what to play and completes when
// the page has gone.
QCoro::Task<void> tvOpenPlayer(QQuickItem *context, TvPlayerRequest request);
// The television start-up's wiring of the title pages' Play to the player.
void installTvPlayer();

// The variant whose quality label the user chose last for the channel;
// else the best ranked one, the earlier on a tie.
LiveVariant tvPreferredVariant(const Channel &channel);

// The finished download of the episode (with one) or the item, for the open
// account; none without the downloads, an account or an item.
std::optional<QString> tvLocalCopy(const ItemPtr &item, const std::optional<Episode> &episode);

// "S02 · B7": the recent list's label of an episode, in either language.
QString tvEpisodeLabel(const Episode &episode);

class UserStore;

// Writes a position where the title keeps it: a file under its resume key
// (none: nowhere), a catalogue title in store (null: nowhere).
void tvSaveProgressOf(UserStore *store, bool isFile, const std::optional<QString> &resumeKey, const ItemPtr &item,
                      const std::optional<Episode> &episode, qint64 positionMs, qint64 durationMs);

// Saves an engine's position (its duration once it completed) where the
// title keeps it: a file under its resume key, a catalogue title in the
// user store open now. Live saves nothing.
std::function<void(TvVideo *)> tvProgressSaver(std::optional<Episode> episode, bool isFile, ItemPtr item, bool isLive,
                                               std::optional<QString> resumeKey);

} // namespace zelvo
