#pragma once

#include "state/accountissue.h"

#include <QVariantMap>

#include <optional>

namespace zelvo {

class AppLocalizations;

// What the player screen's error card is made from.
struct ErrorCardState {
    bool noAccount = false;
    bool failed = false;  // live: gave up; on demand: the title counts as failed
    bool dropped = false; // the connection dropped before the end
    double retryFrom = 0; // seconds Try again continues from; 0: the start
    std::optional<AccountIssue> issue;
    int variants = 0; // of the shown live channel; 0 on demand
};

// The card's {title, body, icon, actions: [{id, label, primary, autofocus}]};
// empty while nothing failed. Action ids: "retry", "editAccount",
// "otherSource", "back".
QVariantMap errorCardContent(const ErrorCardState &state, const AppLocalizations &l);

// Whether an on-demand title counts as failed. A title that completed
// within 30 s of its end (or has no known length) did not fail.
struct VodFailState {
    bool dropped = false;
    bool openFailed = false;  // the link could not be opened, or no picture came in time
    bool playerError = false; // the two-slot player reported an error
    bool hasPlayer = false;
    bool playing = false;
    bool started = false;
    bool completed = false;
    double position = 0;
    double duration = 0;
};
bool vodFailedFrom(const VodFailState &state);

} // namespace zelvo
