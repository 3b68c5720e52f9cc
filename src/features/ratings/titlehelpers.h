#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zelvo {

// "tt" and at least seven digits, from "tt0133093", "133093" or a text
// that holds such an id; none for no id or an id of only zeros.
std::optional<QString> normalizeImdbId(const QString &text);
// The id of a provider's information block ("imdb_id", else "imdbid").
std::optional<QString> imdbIdFromInfo(const QJsonObject &info);
// A release name reduced to the words of its title: no bracketed parts,
// years, quality, codec or dubbing words, no separators.
QString cleanTitle(const QString &title);

} // namespace zelvo
