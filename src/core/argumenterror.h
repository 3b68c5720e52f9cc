#pragma once

#include <QString>
#include <exception>

namespace zelvo {

// A caller's argument that the operation refuses: which one, why, and the
// value (already cut down to what may be shown, never a secret).
class ArgumentError : public std::exception {
public:
    ArgumentError(QString name, QString message, QString value)
        : _name(std::move(name))
        , _message(std::move(message))
        , _value(std::move(value))
        , _what((_message + QStringLiteral(" (") + _name + QStringLiteral(": ") + _value
                 + QLatin1Char(')'))
                    .toUtf8())
    {
    }

    const QString &name() const { return _name; }
    const QString &message() const { return _message; }
    const QString &value() const { return _value; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _name;
    QString _message;
    QString _value;
    QByteArray _what;
};

} // namespace zelvo
