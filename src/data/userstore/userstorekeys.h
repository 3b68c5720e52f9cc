#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QString>

// Names of the user file's keys, shared by the files that implement
// UserStore; not part of its interface.
namespace zelvo::userkeys {

inline const QString kFav = QStringLiteral("fav");
inline const QString kFolders = QStringLiteral("folders");
inline const QString kListT = QStringLiteral("listT");
inline const QString kListMerge = QStringLiteral("listMerge");
inline const QString kSyncQ = QStringLiteral("syncQ");
inline const QString kLastCat = QStringLiteral("lastCat");
inline const QString kQuality = QStringLiteral("quality");
inline const QString kQualityT = QStringLiteral("qT");
inline const QString kLang = QStringLiteral("lang");
inline const QString kSeriesCollapsed = QStringLiteral("seriesCollapsed");
inline const QString kFollowSeries = QStringLiteral("followSeries");
inline const QString kReminders = QStringLiteral("reminders");
inline const QString kClockOff = QStringLiteral("clockOff");
inline const QString kProg = QStringLiteral("prog");
inline const QString kRecent = QStringLiteral("recent");
inline const QString kSeriesPtr = QStringLiteral("seriesPtr");
inline const QString kSeriesEps = QStringLiteral("seriesEps");
inline const QString kClearT = QStringLiteral("clearT");
inline const QString kSyncCursor = QStringLiteral("syncCursor");
inline const QString kSyncAcc = QStringLiteral("syncAcc");
inline const QString kSyncEpoch = QStringLiteral("syncEpoch");
inline const QString kSyncAt = QStringLiteral("syncAt");
inline const QString kRate = QStringLiteral("rate");
inline const QString kRateQ = QStringLiteral("rateQ");
inline const QString kRateWipe = QStringLiteral("rateWipe");
inline const QString kRateWipeT = QStringLiteral("rateWipeT");
inline const QString kRateCursor = QStringLiteral("rateCursor");
inline const QString kRateAcc = QStringLiteral("rateAcc");
inline const QString kRateScope = QStringLiteral("rateScope");

inline QString k(const char *text) { return QString::fromLatin1(text); }

// The integer time of a record or entry; 0 when it has none.
inline qint64 timeOf(const QCborValue &entry)
{
    const QCborValue t = entry.toMap().value(QLatin1StringView("t"));
    return t.isInteger() ? t.toInteger() : 0;
}

inline const QCborValue kNull{QCborValue::Null};

// The most entries the recent list keeps, merged or synced.
constexpr qsizetype kMaxRecent = 150;

// The most entries progress and the series pointers each take in from
// other devices: past it a key this device does not hold yet is left out
// (its own saves are not limited). As many as the longest episode list
// kept (UserStore::kMaxSeriesEpisodeIds), and a file read again at every
// start.
constexpr qsizetype kMaxRemoteEntries = 10'000;

} // namespace zelvo::userkeys
