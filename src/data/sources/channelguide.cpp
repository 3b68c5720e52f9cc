/*
 * Asks a channel's variants for guide entries one after another, going on when an answer is empty
 * or fails.
 */
#include "data/sources/channelguide.h"

#include <algorithm>

namespace zelvo {

QCoro::Task<QList<QJsonObject>> channelShortEpg(std::function<IptvSource *()> sourceNow, ChannelPtr channel,
                                                int playing, qint64 limit)
{
    if (!channel || channel->variants.isEmpty() || !sourceNow)
        co_return QList<QJsonObject>();
    IptvSource *const first = sourceNow();
    if (!first)
        co_return QList<QJsonObject>();
    const qsizetype count = channel->variants.size();
    const qsizetype lead = std::clamp<qsizetype>(playing, 0, count - 1);
    for (qsizetype step = 0; step < count; ++step) {
        // With playing 2 of 4 variants the order is 2, 0, 1, 3: steps up to lead look one place
        // back, later ones are already past it.
        const qsizetype at = step == 0 ? lead : (step <= lead ? step - 1 : step);
        IptvSource *source = sourceNow();
        // first serves here only for comparison, as its source may be gone after a wait.
        if (source != first)
            break;
        QList<QJsonObject> entries;
        try {
            QCoro::Task<QList<QJsonObject>> asking = source->shortEpg(channel->variants.at(at).streamId, limit);
            entries = co_await asking;
        } catch (...) {
            // As an empty answer: the next variant may have one.
        }
        if (!entries.isEmpty())
            co_return entries;
    }
    co_return QList<QJsonObject>();
}

} // namespace zelvo
