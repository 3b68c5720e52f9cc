/*
 * Converts a folder to and from its stored map under one-letter keys; toJson and fromJson must
 * agree on them.
 */
#include "data/userstore/myfolder.h"

#include <QCborArray>

namespace zelvo {

QCborMap MyFolder::toJson() const
{
    QCborMap json;
    json.insert(QLatin1String("id"), id);
    json.insert(QLatin1String("n"), name);
    json.insert(QLatin1String("i"), QCborArray::fromStringList(items));
    return json;
}

std::optional<MyFolder> MyFolder::fromJson(const QCborMap &json)
{
    const QCborValue id = json.value(QLatin1String("id"));
    // The id is the one required field, because the store finds folders by it.
    if (!id.isString())
        return std::nullopt;
    MyFolder folder;
    folder.id = id.toString();
    folder.name = json.value(QLatin1String("n")).toString();
    // toArray() answers an empty array for any other kind, so the loop then does nothing.
    for (const QCborValue &item : json.value(QLatin1String("i")).toArray()) {
        if (item.isString())
            folder.items.append(item.toString());
    }
    return folder;
}

} // namespace zelvo
