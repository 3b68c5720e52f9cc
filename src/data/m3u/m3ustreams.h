#pragma once

#include "core/hugepages.h"

#include <QList>
#include <QtGlobal>
#include <vector>

namespace zelvo {

// A stream of the live or movie list, written once every entry has been
// seen: a later entry with the same URL can still add categories. Kept
// small, as there is one per live and movie entry: the few streams with
// more than one category keep them beside the list.
struct M3uStreamOut {
    qint64 id = 0;
    qint64 num = 0;
    int entry = 0;
    int category = -1;  // "category_id"; -1 for null
    qint32 extra = -1;  // "category_ids" in M3uStreams::extras; absent when -1
    quint8 videoExt = 0;
};
static_assert(sizeof(M3uStreamOut) <= 32);

// The live or the movie list.
struct M3uStreams {
    std::vector<M3uStreamOut> list;
    std::vector<QList<int>> extras;

    void reserve(size_t count) { reserveHuge(list, count); }
    const QList<int> &extraOf(const M3uStreamOut &stream) const
    {
        static const QList<int> none;
        return stream.extra < 0 ? none : extras[size_t(stream.extra)];
    }

    void addCategory(qint32 slot, int category)
    {
        M3uStreamOut &stream = list[size_t(slot)];
        if (stream.category < 0) {
            stream.category = category;
            return;
        }
        if (stream.category == category)
            return;
        if (stream.extra < 0) {
            stream.extra = qint32(extras.size());
            extras.push_back({stream.category});
        }
        QList<int> &extra = extras[size_t(stream.extra)];
        if (!extra.contains(category))
            extra.append(category);
    }

    // Its place in the list.
    qint32 add(const QList<int> &cats, qint64 id, int entry)
    {
        M3uStreamOut stream;
        stream.id = id;
        stream.entry = entry;
        if (!cats.isEmpty())
            stream.category = cats.first();
        if (cats.size() >= 2) {
            stream.extra = qint32(extras.size());
            extras.push_back(cats);
        }
        list.push_back(stream);
        return qint32(list.size() - 1);
    }
};

} // namespace zelvo
