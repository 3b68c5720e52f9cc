#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace zelvo {

// The only failure of an upload: a short code ("auth", "read-only" for a
// sign-in that may read but not write, "cancelled", "unreachable",
// "failed", "http-<status>", "smb-unsupported") and, for
// "failed" and "unreachable", the error that led to it when there was one.
class UploadException : public std::exception {
public:
    explicit UploadException(QString code, std::optional<QString> cause = std::nullopt)
        : _code(std::move(code))
        , _cause(std::move(cause))
        , _what(toString().toUtf8())
    {
    }

    const QString &code() const { return _code; }
    const std::optional<QString> &cause() const { return _cause; }
    QString toString() const { return QStringLiteral("UploadException: ") + _code; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _code;
    std::optional<QString> _cause;
    QByteArray _what;
};

} // namespace zelvo
