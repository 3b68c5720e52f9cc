#pragma once

#include "tv/storage/tvvolume.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

// What became of a disk sent to the television's storage settings: it came
// back as exFAT, as FAT32, with another file system, or it was adopted as
// the television's internal storage (which the application cannot use).
enum class TvFormatOutcome { exfat, fat32, other, half };

struct TvFormatResult {
    TvFormatOutcome outcome = TvFormatOutcome::other;
    QString label;                 // the new volume's; for half the recorded one
    std::optional<TvVolume> volume; // none for half
    int removed = 0;               // recordings and downloads taken off the lists
};

// The application cannot format a disk itself: it sends the user to the
// television's storage settings, and on return finds the reformatted disk
// by elimination, moves the download and recording targets over to it and
// takes what lived on the erased disk off the lists. The flow lives in the
// setting "tvDiskFormatting", so it survives a restart of the application;
// the formatter has no other state.
class TvDiskFormatter {
public:
    static constexpr qint64 kLimitMs = 2 * 3600 * 1000;

    static TvDiskFormatter &instance();
    static void resetInstanceForTest();

    // Epoch milliseconds; a seam for the tests.
    std::function<qint64()> nowMs;

    TvDiskFormatter();

    // A flow is pending; false while the settings are not loaded.
    bool pending() const;
    // Records the flow and opens the storage settings; true when they
    // opened. When they did not, no record is left.
    QCoro::Task<bool> start(QString id, QString label, std::optional<qint64> total);
    // On start-up and on each return to the foreground while a flow is
    // pending: the outcome once it is known, else none.
    QCoro::Task<std::optional<TvFormatResult>> check();

    // Moves both targets from the old disk to the new one, then removes the
    // old disk's recordings and downloads; answers how many were removed.
    QCoro::Task<int> _moveOver(QString oldId, QString newId);

    // Sizes match when either is unknown or they differ by at most 5 %.
    static bool sizesMatch(std::optional<qint64> recorded, std::optional<qint64> found);
};

} // namespace zelvo
