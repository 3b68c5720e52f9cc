#pragma once

#include "data/catalog/catalog.h"
#include "data/userstore/watchmark.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace zelvo {

class AppLocalizations;
class UserStore;

// What the screens show and do with watched marks: the mark's label, the
// watch filter's labels, the adult rule that keeps items out of marks and
// watch lists, and the marking of whole items and of episode lists.

// "Watched" / "İzlendi", "<w>/<t> watched" / "<w>/<t> izlendi", or
// empty for the empty mark.
QString watchMarkLabel(const WatchMark &mark, const AppLocalizations &l);
QString watchFilterLabel(const AppLocalizations &l, WatchFilter filter);

// True while the adult lock guards the item, and, with the setting
// "hideAdultWatched" on, for every item the catalogue counts as adult.
// Start-up installs it as WatchMark::hiddenFromWatched.
bool hiddenFromWatched(const CatalogItem &item);

// Marks a whole item of the open account. A series marked watched loads
// its episodes first and marks all of them; false when there is no
// account, for a live channel, when the episodes cannot be loaded or
// there are none, or when the account changed while they loaded (the
// store is then left alone).
QCoro::Task<bool> setItemWatched(ItemPtr item, bool watched);

// How many records changed.
int markEpisodesWatched(UserStore &store, const Series &series, const QList<Episode> &episodes);
int markEpisodesUnwatched(UserStore &store, const QList<Episode> &episodes);

} // namespace zelvo
