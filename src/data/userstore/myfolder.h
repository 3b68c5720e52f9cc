#pragma once

#include <QCborMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvo {

// A user folder of item keys. The id "fav" is not a folder: every folder
// operation takes it to mean the favourites list.
struct MyFolder {
    QString id;
    QString name;
    QStringList items;

    QCborMap toJson() const; // {"id", "n", "i"}
    // None when "id" is not a string; a missing "n" reads as the empty name,
    // a missing "i" as no items, and items that are not strings are skipped.
    static std::optional<MyFolder> fromJson(const QCborMap &json);

    bool operator==(const MyFolder &) const = default;
};

} // namespace zelvo
