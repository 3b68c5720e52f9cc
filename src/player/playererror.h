#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace zelvo {

// A player that could not be created or a stream that could not be handed
// to it. The message never carries credentials: URLs in it are redacted.
class PlayerError : public std::exception {
public:
    explicit PlayerError(const QString &message);
    // A text about a stream: the link (%1 in the format) shows redacted,
    // the detail (%2, when given) and the words as written.
    static PlayerError aboutLink(const QString &format, const QString &link, const QString &detail = {});

    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    struct Redacted {};
    PlayerError(Redacted, const QString &message);

    QString _message;
    QByteArray _what;
};

} // namespace zelvo
