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
    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};

} // namespace zelvo
