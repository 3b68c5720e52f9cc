#include "data/catalog/catalogbuild.h"

#include <unordered_map>
#include <vector>

namespace zelvo {

QHash<QString, ItemList> indexByCategory(const ItemList &items)
{
    // A build gives each category id one text for all its items: the lists
    // are found by that text's place (address and length), most often the
    // previous item's, and each text is hashed once. Equal texts elsewhere
    // still share a list.
    std::vector<QString> ids;
    std::vector<ItemList> lists;
    QHash<QString, size_t> slotOfId;
    std::unordered_map<const QChar *, size_t> slotOfText;
    auto slotOf = [&](const QString &id) {
        const auto cached = slotOfText.find(id.constData());
        if (cached != slotOfText.end() && ids[cached->second].size() == id.size())
            return cached->second;
        auto slot = slotOfId.constFind(id);
        if (slot == slotOfId.cend()) {
            slot = slotOfId.insert(id, ids.size());
            ids.push_back(id);
            lists.emplace_back();
        }
        slotOfText[id.constData()] = *slot;
        return *slot;
    };
    const QChar *lastText = nullptr;
    qsizetype lastSize = -1;
    size_t lastSlot = 0;
    for (const ItemPtr &item : items) {
        for (const QString &id : item->categoryIds) {
            if (id.constData() != lastText || id.size() != lastSize) {
                lastSlot = slotOf(id);
                lastText = id.constData();
                lastSize = id.size();
            }
            lists[lastSlot].append(item);
        }
    }
    // grown one item at a time, a list keeps up to half its room unused
    for (ItemList &list : lists)
        list.squeeze();
    QHash<QString, ItemList> index;
    index.reserve(qsizetype(ids.size()));
    for (size_t slot = 0; slot < ids.size(); ++slot)
        index.insert(ids[slot], std::move(lists[slot]));
    return index;
}

void countCategories(QList<Category> &categories, const QHash<QString, ItemList> &index)
{
    for (Category &category : categories) {
        const auto list = index.constFind(category.id);
        category.count = list == index.cend() ? 0 : list->size();
    }
}

} // namespace zelvo
