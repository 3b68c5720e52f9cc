#pragma once

#include <QString>
#include <optional>

namespace zelvo {

// A pasted Xtream-style link taken apart for the account forms.
struct ParsedAccountLink {
    QString server;
    std::optional<QString> username;
    std::optional<QString> password;

    bool hasCredentials() const
    {
        return username && !username->isEmpty() && password && !password->isEmpty();
    }
    bool operator==(const ParsedAccountLink &) const = default;
};

// Server address, user name and password of a get.php / player_api.php link;
// any other text comes back trimmed as the server address.
ParsedAccountLink parseAccountLink(const QString &text);

} // namespace zelvo
