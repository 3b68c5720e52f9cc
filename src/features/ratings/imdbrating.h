#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

namespace zelvo {

struct ImdbRating {
    QString rating;               // OMDb's "imdbRating" as given
    std::optional<QString> votes; // "imdbVotes", none for "N/A"
    bool operator==(const ImdbRating &) const = default;
};

// The IMDb rating through the OMDb web API with the user's own key: by id
// when it normalises, then by title and year when that gave no rating.
// Never fails: no key, a network error, the 8 s time-out or a body that is
// no JSON object all give none. Nothing is cached, and nothing is logged:
// the request's address holds the key.
QCoro::Task<std::optional<ImdbRating>> fetchImdbRating(QString key, std::optional<QString> imdbId,
                                                        QString title, std::optional<int> year);

// The service's address (a configuration value; tests point it at a
// loopback fake). Only https addresses with a host are taken: the key is
// part of every request's query.
QUrl omdbBaseUrl();
void setOmdbBaseUrl(const QUrl &url);

} // namespace zelvo
