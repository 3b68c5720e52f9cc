#pragma once

#include "homenet/ftp/ftpentry.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpSocket>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class LineSource;

// Our own FTP client over plain TCP, passive mode only. One client serves
// one operation: connect, run commands one after the other, close in every
// case. Fails with FtpException, or SocketError for a connection that does
// not open.
class FtpClient : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString host;
        int port = 21;
        QString username;
        QString password;
    };

    explicit FtpClient(Settings settings, QObject *parent = nullptr);
    ~FtpClient() override;

    bool isAnonymous() const;
    std::optional<qint64> lastSize() const { return _lastSize; }

    QCoro::Task<void> connect();
    void close();
    QCoro::Task<QList<FtpEntry>> list(QString path);
    QCoro::Task<std::optional<qint64>> size(QString path);
    // The connected data socket, positioned at `start`; the caller reads it
    // and destroys it.
    QCoro::Task<std::unique_ptr<QTcpSocket>> openRead(QString path, qint64 start = 0);
    QCoro::Task<void> finishRead();
    // Reads the end reply of a transfer given up before its end (its data
    // connection dropped), whatever it says; true when it came within
    // `limit` and the connection is ready for the next command.
    QCoro::Task<bool> settleRead(std::chrono::milliseconds limit);
    // Connected, signed in as far as it went, and no reply left unread.
    bool isReady() const { return _socket && !_closed && _lines.isEmpty(); }
    QCoro::Task<void> remove(QString path, bool isDir);
    QCoro::Task<void> rename(QString from, QString to);

    static QList<FtpEntry> parseList(const QString &text);
    static QList<FtpEntry> parseMlsd(const QString &text);
    static QString anonymousUrl(const QString &host, int port, const QString &path);

    // A listing whose data connection brings no byte for this long fails
    // with "timeout"; tests shorten it.
    void setListingIdleLimit(std::chrono::milliseconds limit) { _listingIdleLimit = limit; }
    // How long one connect() or list() may take in all before it fails
    // with listing::LimitError; tests shorten it.
    void setListingDeadline(std::chrono::milliseconds limit) { _listingDeadline = limit; }

    struct Reply {
        int code = 0;
        QString text;
    };

    // The reply classes (first digits) a command accepts, as a mask; 0: any.
    static constexpr int accept(int a, int b = 0) { return (1 << a) | (b ? (1 << b) : 0); }

Q_SIGNALS:
    void _wake();

private:
    QCoro::Task<void> _signIn();
    QCoro::Task<Reply> _cmd(QString command, int accepted = 0);
    QCoro::Task<Reply> _read(int accepted = 0);
    QCoro::Task<Reply> _read(int accepted, std::chrono::milliseconds lineLimit);
    QCoro::Task<QString> _nextLine(std::chrono::milliseconds limit);
    void _onLine(const QString &line);
    void _onClosed();
    void _onFailed(int errnum);
    std::chrono::milliseconds _withinListing(std::chrono::milliseconds limit) const;
    [[noreturn]] void _timedOut(bool deadlineBound) const;
    QCoro::Task<std::unique_ptr<QTcpSocket>> _openPassive();
    QCoro::Task<QList<FtpEntry>> _dataListing(QString command, QString path,
                                             QList<FtpEntry> (*parser)(const QString &));
    static std::optional<QDateTime> _parseMlsdTime(const QString &value);

    Settings _settings;
    std::unique_ptr<QTcpSocket> _socket;
    LineSource *_lineSubscription = nullptr;
    QStringList _lines;
    bool _closed = false;
    std::optional<qint64> _lastSize;
    std::chrono::milliseconds _listingIdleLimit {30000};
    std::chrono::milliseconds _listingDeadline;
    QDeadlineTimer _listingEnds {QDeadlineTimer::Forever}; // while a connect() or list() runs
    qsizetype _queuedBytes = 0; // of the lines nobody has read yet
    bool _overlong = false;     // the server sent more than a line or reply may hold
};

} // namespace zelvo
