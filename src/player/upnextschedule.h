#pragma once

#include "player/creditstiming.h"

#include <QList>

#include <optional>

namespace zelvo {

// What the up-next card should do at a position update.
enum class UpNextStep { none, show, hide };

// When a player screen shows and takes away its up-next card: once per
// arming when the position reaches the trigger (and the screen allows a
// card), hidden again and re-armed when the user seeks back more than 5 s
// before the trigger. One per player screen, reset for every new title.
class UpNextSchedule {
public:
    // Stores the duration, replaces the chapters when given, and computes
    // the trigger again.
    void update(MediaTime duration, std::optional<QList<MediaChapter>> chapters = std::nullopt);
    // allowed: the screen's verdict that a card may show now.
    UpNextStep at(MediaTime position, bool allowed);
    // The user dismissed the card: it stays away until a seek back re-arms it.
    void cancel();
    // The card was taken away without the user; it may come again.
    void withdraw();
    void reset();

    MediaTime duration() const { return _duration; }
    const QList<MediaChapter> &chapters() const { return _chapters; }
    std::optional<MediaTime> trigger() const { return _trigger; }
    bool shown() const { return _shown; }
    bool dismissed() const { return _dismissed; }

private:
    MediaTime _duration{0};
    QList<MediaChapter> _chapters;
    std::optional<MediaTime> _trigger;
    bool _shown = false;
    bool _dismissed = false;
};

} // namespace zelvo
