#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <exception>

namespace zelvo {

// The errors that IPTV sources and the HTTP code throw. what() is the text
// form for logs; it reaches crash reports only through RedactedError.

// A failure already worded for the user, in the language chosen when it
// was made.
class XtreamException : public std::exception {
public:
    explicit XtreamException(QString message);
    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};

// An HTTP status that the source does not word itself.
class HttpStatusException : public std::exception {
public:
    explicit HttpStatusException(qint64 status);
    qint64 status() const { return _status; }
    const char *what() const noexcept override { return _what.constData(); } // "HTTP <status>"

private:
    qint64 _status;
    QByteArray _what;
};

// A failed network request: the reply's error code and text, and whether
// it failed because its time limit passed (Qt reports a transfer time-out
// as a cancelled operation).
class NetworkError : public std::exception {
public:
    NetworkError(QNetworkReply::NetworkError code, QString text, bool timedOut = false);

    // From a finished reply. A cancelled reply that had a transfer time-out
    // counts as timed out unless the caller aborted it itself.
    static NetworkError fromReply(const QNetworkReply &reply, bool abortedByCaller = false);

    QNetworkReply::NetworkError code() const { return _code; }
    const QString &text() const { return _text; }
    bool timedOut() const { return _timedOut; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QNetworkReply::NetworkError _code;
    QString _text;
    bool _timedOut;
    QByteArray _what;
};

// A text that should have been a URL, a number or JSON did not parse.
class FormatError : public std::exception {
public:
    explicit FormatError(QString message);
    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};

// The only form in which an error reaches crash reports: the name of its
// run-time type and its text form with URLs and credentials masked.
class RedactedError : public std::exception {
public:
    explicit RedactedError(const std::exception &error);
    // An error that is no std::exception keeps the type name "unknown".
    explicit RedactedError(const std::exception_ptr &error);

    const QString &typeName() const { return _typeName; }
    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); } // "<type>: <message>"

private:
    void setText(QString typeName, const QString &rawMessage);

    QString _typeName;
    QString _message;
    QByteArray _what;
};

} // namespace zelvo
