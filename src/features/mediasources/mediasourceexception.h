#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <stdexcept>

namespace zelvo {

// A failure of reading from a home server that is the facade's own, not a
// protocol client's: "describe", "tooBig", "no url", "http <n>",
// "cancelled", "size", "wrong size".
class MediaSourceException : public std::exception {
public:
    explicit MediaSourceException(QString code)
        : _code(std::move(code))
        , _what(toString().toUtf8())
    {
    }

    const QString &code() const { return _code; }
    QString toString() const { return QStringLiteral("MediaSourceException(") + _code + QLatin1Char(')'); }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _code;
    QByteArray _what;
};

// A local file that could not be opened or written (a missing folder, no
// access, a full disk): what a retry after freeing space can mend.
class FileSystemException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every failure of a file action, whatever its protocol, reduced to what
// the screens word for the user.
enum class FileActionFailure { forbidden, exists, locked, auth, unreachable, invalidTarget, readOnly, failed };

// "forbidden"; printedName: "FileActionFailure.forbidden".
QString wireName(FileActionFailure failure);
QString printedName(FileActionFailure failure);

class FileActionException : public std::exception {
public:
    explicit FileActionException(FileActionFailure failure)
        : _failure(failure)
        , _what(toString().toUtf8())
    {
    }

    FileActionFailure failure() const { return _failure; }
    QString toString() const { return QStringLiteral("FileActionException(") + wireName(_failure) + QLatin1Char(')'); }
    const char *what() const noexcept override { return _what.constData(); }

private:
    FileActionFailure _failure;
    QByteArray _what;
};

} // namespace zelvo
