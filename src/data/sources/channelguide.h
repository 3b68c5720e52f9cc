#pragma once

#include "data/catalog/catalog.h"
#include "data/sources/iptvsource.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <functional>

namespace zelvo {

// The short guide of a live channel (IptvSource::shortEpg), also of one
// merged from several streams of which only some carry guide data: the
// variant at index playing first, then the others in their order; the
// first that has entries answers. sourceNow is asked before each request:
// when it gives none, or another source than at first (the account
// changed), the search ends. Never throws; nothing found gives an empty
// list.
QCoro::Task<QList<QJsonObject>> channelShortEpg(std::function<IptvSource *()> sourceNow, ChannelPtr channel,
                                                int playing, qint64 limit);

} // namespace zelvo
