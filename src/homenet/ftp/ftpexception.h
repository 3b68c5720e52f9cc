#pragma once

#include <QString>
#include <exception>

namespace zelvo {

// The FTP client's error: one code ("closed", "timeout", "pasv",
// "bad-name", "unexpected <code>: <reply text>").
class FtpException : public std::exception {
public:
    explicit FtpException(QString code)
        : _code(std::move(code))
        , _what(toString().toUtf8())
    {
    }

    const QString &code() const { return _code; }
    QString toString() const { return QStringLiteral("FtpException(") + _code + QLatin1Char(')'); }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _code;
    QByteArray _what;
};

} // namespace zelvo
