/*
 * Speaks FTP as a chain of coroutines over one control connection. Incoming lines are queued in
 * _lines and announced by _wake; _nextLine takes them out, _read gathers them into a reply and
 * checks its code, and _cmd pairs each command with the reply that follows. Replies carry no mark
 * of the command they answer, so commands must run one at a time and the end reply of a transfer
 * must be read before the next command. File data and listings travel over a second socket from
 * _openPassive. While connect() or list() runs, _listingEnds caps the waits inside them; otherwise
 * only the fixed limits apply.
 */
#include "homenet/ftp/ftpclient.h"

#include "homenet/ftp/ftpexception.h"
#include "homenet/net/linesource.h"
#include "homenet/net/listinglimits.h"
#include "homenet/net/tcpconnect.h"
#include "core/waker.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cerrno>

namespace zelvo {

namespace {

constexpr std::chrono::milliseconds clientConnectLimit {10000};
// Counts for each line, not for the whole reply: outside a deadline, a reply of three slow lines
// may take up to 45 seconds.
constexpr std::chrono::milliseconds clientLineLimit {15000};

// Commands are one line each: a CR, LF or NUL inside an argument would let
// a file name smuggle in a second command.
bool isClientCommandLine(const QString &command)
{
    for (const QChar c : command) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return false;
    }
    return true;
}

} // namespace

FtpClient::FtpClient(Settings settings, QObject *parent)
    : QObject(parent)
    , _settings(std::move(settings))
    , _listingDeadline(listing::deadline)
{
}

FtpClient::~FtpClient()
{
    if (_lineSubscription)
        _lineSubscription->stop();
    // Handed to the event loop rather than deleted by the unique_ptr, because the client may be
    // destroyed while a signal of this socket is still being delivered. Unlike close(), this sends
    // no QUIT.
    if (_socket)
        _socket.release()->deleteLater();
}

bool FtpClient::isAnonymous() const
{
    return _settings.username.isEmpty()
        || _settings.username.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0;
}

QCoro::Task<void> FtpClient::connect()
{
    // A sign-in has a deadline of its own, like a listing: a server that
    // trickles its replies keeps neither going.
    _listingEnds = QDeadlineTimer(_listingDeadline);
    // The error is held until the deadline is back at Forever. Rethrown at once, it would leave an
    // old deadline behind that cuts short the waits of later commands.
    std::exception_ptr failure;
    try {
        co_await _signIn();
    } catch (...) {
        failure = std::current_exception();
    }
    _listingEnds = QDeadlineTimer(QDeadlineTimer::Forever);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> FtpClient::_signIn()
{
    _socket = co_await tcpConnect(_settings.host, quint16(_settings.port), clientConnectLimit);
    _closed = false;
    _lineSubscription = new LineSource(_socket.get(), LineSplitter::Breaks::anyBreak, this);
    QObject::connect(_lineSubscription, &LineSource::line, this, &FtpClient::_onLine);
    QObject::connect(_lineSubscription, &LineSource::ended, this, &FtpClient::_onClosed);
    QObject::connect(_lineSubscription, &LineSource::failed, this, [this](int errnum) { _onFailed(errnum); });

    // The server speaks first. Its greeting has to be consumed here, or it would be taken for the
    // reply to USER and each later reply would be off by one. Any code is accepted.
    co_await _read();
    const bool anonymous = isAnonymous();
    const QString user = anonymous ? QStringLiteral("anonymous") : _settings.username;
    const Reply userReply = co_await _cmd(QStringLiteral("USER ") + user, accept(2, 3));
    // A 2xx to USER means logged in already: a password sent then would
    // reach a server that never asked for it.
    const bool sendPassword = userReply.code / 100 == 3 && !(anonymous && _settings.password.isEmpty());
    if (sendPassword) {
        const QString password = anonymous ? QStringLiteral("anonymous@") : _settings.password;
        co_await _cmd(QStringLiteral("PASS ") + password, accept(2));
    }
    // Binary mode keeps the server from converting line ends, so the data arrives byte for byte
    // and offsets sent with REST refer to the bytes as stored.
    co_await _cmd(QStringLiteral("TYPE I"), accept(2));
}

// May be called again or before connect(), since both pointers are null then. A coroutine still
// waiting in _nextLine is woken and fails with "closed" once the queued lines are used up.
void FtpClient::close()
{
    if (_lineSubscription) {
        _lineSubscription->stop();
        _lineSubscription->deleteLater();
        _lineSubscription = nullptr;
    }
    if (_socket) {
        _socket->write("QUIT\r\n");
        _socket->flush();
        _socket->disconnectFromHost();
        // Not deleted here: close may run inside one of the socket's own signals.
        _socket.release()->deleteLater();
    }
    // Set before the signal, because the woken _nextLine looks at this flag to decide whether to
    // wait again.
    _closed = true;
    Q_EMIT _wake();
}

void FtpClient::_onLine(const QString &line)
{
    // Lines come faster than they are asked for only from a server that
    // floods the connection.
    _queuedBytes += line.size();
    if (_queuedBytes > listing::maxLineBytes) {
        _overlong = true;
        if (_lineSubscription)
            _lineSubscription->stop();
        // The line that broke the limit is dropped. With _overlong set first, the reader reports
        // too much data rather than a closed connection.
        _onClosed();
        return;
    }
    _lines.append(line);
    Q_EMIT _wake();
}

void FtpClient::_onClosed()
{
    _closed = true;
    Q_EMIT _wake();
}

void FtpClient::_onFailed(int errnum)
{
    // A line too long for the LineSource arrives as this error number and is reported as a size
    // limit, not as a lost connection.
    if (errnum == EMSGSIZE)
        _overlong = true;
    _onClosed();
}

std::chrono::milliseconds FtpClient::_withinListing(std::chrono::milliseconds limit) const
{
    // Must come first: remainingTime() is -1 for a timer that runs forever, which the clamp below
    // would turn into a wait of 0.
    if (_listingEnds.isForever())
        return limit;
    // With a limit of 15000 ms and 4000 ms left, the wait is 4000 ms; once the deadline has passed
    // it is 0.
    return std::clamp(std::chrono::milliseconds(_listingEnds.remainingTime()), std::chrono::milliseconds(0), limit);
}

// Tells the two kinds of timeout apart. list() relies on it: a spent deadline ends the listing,
// while a plain "timeout" from MLSD still lets LIST be tried.
void FtpClient::_timedOut(bool deadlineBound) const
{
    // A wait the deadline cut short may wake a little early.
    if (deadlineBound || (!_listingEnds.isForever() && _listingEnds.hasExpired()))
        listing::failDeadline();
    throw FtpException(QStringLiteral("timeout"));
}

// Takes the command by value, since a reference could dangle while the coroutine is suspended. A
// rejected command fails before a byte is written, so command and reply stay in step.
QCoro::Task<FtpClient::Reply> FtpClient::_cmd(QString command, int accepted)
{
    if (!isClientCommandLine(command))
        throw FtpException(QStringLiteral("bad-name"));
    if (!_socket)
        throw FtpException(QStringLiteral("closed"));
    _socket->write(command.toUtf8() + "\r\n");
    Reply reply = co_await _read(accepted);
    co_return reply;
}

QCoro::Task<QString> FtpClient::_nextLine(std::chrono::milliseconds limit)
{
    for (;;) {
        // Queued lines come before the checks below, so a reply that arrived just before the
        // connection closed is still delivered.
        if (!_lines.isEmpty()) {
            _queuedBytes -= _lines.first().size();
            co_return _lines.takeFirst();
        }
        // Checked before _closed, because an overlong input sets both flags and "closed" would
        // hide the real cause.
        if (_overlong)
            listing::failTooLarge();
        if (_closed)
            throw FtpException(QStringLiteral("closed"));
        Waker waker;
        waker.listen(this, &FtpClient::_wake);
        const std::chrono::milliseconds waited = _withinListing(limit);
        const bool woken = co_await waker.wait(waited);
        // Waking only means that something changed, so the loop looks at the queue and flags
        // again. A wait shorter than `limit` was cut by the deadline.
        if (!woken)
            _timedOut(waited < limit);
    }
}

QCoro::Task<FtpClient::Reply> FtpClient::_read(int accepted)
{
    return _read(accepted, clientLineLimit);
}

QCoro::Task<FtpClient::Reply> FtpClient::_read(int accepted, std::chrono::milliseconds lineLimit)
{
    // Three digits and a space mark the last line of a reply. "230-Welcome" has a hyphen and is
    // only collected; "230 Done" then ends the reply with code 230 and both lines as its text.
    static const QRegularExpression last(QStringLiteral("^(\\d{3}) "));
    QString text;
    QString line;
    QRegularExpressionMatch match;
    int code = 0;
    for (;;) {
        line = co_await _nextLine(lineLimit);
        text += line + QLatin1Char('\n');
        // Our commands get replies of a few lines; this one does not end.
        if (text.size() > listing::maxLineBytes)
            listing::failTooLarge();
        match = last.match(line);
        if (match.hasMatch()) {
            code = match.captured(1).toInt();
            break;
        }
    }
    // Tests the first digit against the mask. accept(2, 3) is 4 | 8 = 12: code 331 gives bit 8 and
    // passes, 530 gives bit 32 and throws. The refused reply has been read by then, so the next
    // command still gets its own.
    if (accepted != 0 && (code / 100 > 9 || !(accepted & (1 << (code / 100)))))
        throw FtpException(QStringLiteral("unexpected %1: %2").arg(code).arg(text.trimmed()));
    Reply reply;
    reply.code = code;
    reply.text = text;
    co_return reply;
}

QCoro::Task<std::unique_ptr<QTcpSocket>> FtpClient::_openPassive()
{
    static const QRegularExpression numbers(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
    const Reply reply = co_await _cmd(QStringLiteral("PASV"), accept(2));
    const QRegularExpressionMatch match = numbers.match(reply.text);
    if (!match.hasMatch())
        throw FtpException(QStringLiteral("pasv"));
    // The last two numbers are the high and low byte of the port: 19 and 137 give 19 * 256 + 137 =
    // 5001. Keeping both within 255 keeps the port within 16 bits.
    const int high = match.captured(5).toInt();
    const int low = match.captured(6).toInt();
    if (high > 255 || low > 255)
        throw FtpException(QStringLiteral("pasv"));
    // Only the port is taken from the reply: the announced address may be
    // one the server cannot be reached at (behind NAT), or one it should
    // not make us connect to.
    if (!_socket)
        throw FtpException(QStringLiteral("closed"));
    const QHostAddress peer = _socket->peerAddress();
    std::unique_ptr<QTcpSocket> data;
    try {
        data = co_await tcpConnect(peer, quint16(high * 256 + low), _withinListing(clientConnectLimit));
    } catch (const SocketError &) {
        // A connection attempt cut short by the deadline is reported as the deadline, so that
        // list() does not go on to try LIST.
        if (!_listingEnds.isForever() && _listingEnds.hasExpired())
            listing::failDeadline();
        throw;
    }
    co_return data;
}

QCoro::Task<std::optional<qint64>> FtpClient::size(QString path)
{
    std::optional<qint64> result;
    const QString command = QStringLiteral("SIZE ") + path;
    Reply reply;
    try {
        reply = co_await _cmd(command, accept(2));
    } catch (...) {
        // A refusal or any other failure: no size.
        co_return result;
    }
    // The size is the last word of the reply: "213 12345" gives 12345. Trimming first removes the
    // line feed that _read adds.
    const QString word = reply.text.trimmed().split(QLatin1Char(' ')).constLast().trimmed();
    bool ok = false;
    const qint64 value = word.toLongLong(&ok);
    if (ok)
        result = value;
    co_return result;
}

QCoro::Task<std::unique_ptr<QTcpSocket>> FtpClient::openRead(QString path, qint64 start)
{
    const std::optional<qint64> fileSize = co_await size(path);
    auto data = co_await _openPassive();
    // REST applies to the transfer command that follows, so nothing may come between it and RETR.
    // Reading from the beginning needs no REST.
    if (start > 0)
        co_await _cmd(QStringLiteral("REST %1").arg(start), accept(3));
    // Only the 1xx reply that opens the transfer is read here. The 2xx that ends it stays
    // outstanding until the caller runs finishRead() or settleRead().
    co_await _cmd(QStringLiteral("RETR ") + path, accept(1));
    // Set only once RETR has been accepted, so a failed open leaves the previous value in place.
    _lastSize = fileSize;
    co_return std::move(data);
}

QCoro::Task<void> FtpClient::finishRead()
{
    co_await _read(accept(2));
}

QCoro::Task<bool> FtpClient::settleRead(std::chrono::milliseconds limit)
{
    // A 426 or 451 is as good as a 226 here: the transfer is over either way.
    bool ended = false;
    try {
        // A mask of 0 accepts each code, so a refusal comes back as a reply instead of an
        // exception. A 1xx is not an end reply and gives false.
        const Reply reply = co_await _read(0, limit);
        ended = reply.code >= 200;
    } catch (...) {
        // No reply in time, or the connection went: not reusable.
    }
    co_return ended && isReady();
}

QCoro::Task<QList<FtpEntry>> FtpClient::list(QString path)
{
    // One result variable and no co_return inside the try: g++ 12 mixed up
    // same-named locals of a coroutine's sibling scopes.
    QList<FtpEntry> entries;
    bool listed = false;
    const QString mlsd = QStringLiteral("MLSD");
    const QString listCommand = QStringLiteral("LIST");
    // Both tries share one deadline.
    _listingEnds = QDeadlineTimer(_listingDeadline);
    std::exception_ptr failure;
    try {
        entries = co_await _dataListing(mlsd, path, &FtpClient::parseMlsd);
        listed = true;
    } catch (const listing::LimitError &) {
        // A limit that was hit ends the listing here; a second try with LIST would run under the
        // same deadline and size limits.
        failure = std::current_exception();
    } catch (...) {
        // Not every server has MLSD: LIST below.
    }
    if (!listed && !failure) {
        try {
            entries = co_await _dataListing(listCommand, path, &FtpClient::parseList);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    _listingEnds = QDeadlineTimer(QDeadlineTimer::Forever);
    if (failure)
        std::rethrow_exception(failure);
    co_return entries;
}

QCoro::Task<QList<FtpEntry>> FtpClient::_dataListing(QString command, QString path,
                                                    QList<FtpEntry> (*parser)(const QString &))
{
    auto data = co_await _openPassive();
    QByteArray collected;
    // Bytes came or the connection ended; awaited with the idle limit.
    Waker waker;
    waker.listen(data.get(), &QIODevice::readyRead);
    waker.listen(data.get(), &QAbstractSocket::disconnected);
    waker.listen(data.get(), &QAbstractSocket::errorOccurred);

    // Built before the co_await: g++ 12 destroys the temporaries of a
    // co_await's full expression twice (here a copy of `path`).
    const QString request = command + QLatin1Char(' ') + (path.isEmpty() ? QStringLiteral("/") : path);
    co_await _cmd(request, accept(1));
    qsizetype lineStart = 0; // where the last line of `collected` begins
    for (;;) {
        // The state is taken before the read, so the loop ends only if the socket was already
        // disconnected before a read that left nothing behind.
        const bool connected = data->state() == QAbstractSocket::ConnectedState;
        // Asks for at most one byte more than allowed: enough to notice an oversized body without
        // storing much of it.
        collected += data->read(listing::maxBodyBytes + 1 - collected.size());
        if (collected.size() > listing::maxBodyBytes)
            listing::failTooLarge();
        // Searches backwards for the newest line break. After "ab" LF "cd" it stops at index 2, so
        // lineStart is 3 and the unfinished line has 2 bytes. An endless line thus fails long
        // before the whole body limit.
        for (qsizetype at = collected.size() - 1; at >= lineStart; --at) {
            if (collected[at] == '\n' || collected[at] == '\r') {
                lineStart = at + 1;
                break;
            }
        }
        if (collected.size() - lineStart > listing::maxLineBytes)
            listing::failTooLarge();
        if (!connected && data->bytesAvailable() == 0)
            break;
        // Bytes already buffered need not bring another readyRead, so they are read before
        // waiting.
        if (data->bytesAvailable() > 0)
            continue;
        const std::chrono::milliseconds waited = _withinListing(_listingIdleLimit);
        const bool woken = co_await waker.wait(waited);
        if (!woken)
            _timedOut(waited < _listingIdleLimit);
    }
    data.reset();
    // The end reply is checked before parsing: if the server reports a broken transfer, the part
    // that arrived is not returned as a complete listing.
    co_await _read(accept(2));
    QList<FtpEntry> entries = parser(QString::fromUtf8(collected));
    if (entries.size() > listing::maxEntries)
        listing::failTooLarge();
    co_return entries;
}

QCoro::Task<void> FtpClient::remove(QString path, bool isDir)
{
    // Depth first with a stack of our own rather than recursion: the depth
    // is the server's to choose. No brace-initialised temporaries and no
    // locals inside the loop: g++ 12 destroyed such values of a coroutine twice.
    struct Step {
        QString path;
        bool isDir = false;
        bool listed = false;
    };
    Step step;
    step.path = path;
    step.isDir = isDir;
    QList<Step> steps;
    steps.append(step);
    QString command;
    QString folder;
    QString prefix;
    QList<FtpEntry> members;
    while (!steps.isEmpty()) {
        const qsizetype top = steps.size() - 1;
        // A folder is visited twice. The first visit lists it and puts its members above it; when
        // it is on top again they are gone and RMD can succeed. For folder a with x and y the
        // order is x, y, a. Entries not marked as folders, links included, go by DELE and are not
        // followed.
        if (steps[top].isDir && !steps[top].listed) {
            steps[top].listed = true;
            folder = steps[top].path;
            members = co_await list(folder);
            // Avoids a double slash when the folder is "/" or was given with a slash at its end.
            prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
            // Pushed last to first, so that they are deleted in listed order.
            for (qsizetype i = members.size() - 1; i >= 0; --i) {
                if (members[i].name != QLatin1String(".") && members[i].name != QLatin1String("..")) {
                    step.path = prefix + members[i].name;
                    step.isDir = members[i].isDir;
                    steps.append(step);
                }
            }
        } else {
            // The command is built before the step is removed, since its path lives in the list.
            // If the server refuses, the exception ends the run and whatever was already deleted
            // stays deleted.
            command = (steps[top].isDir ? QStringLiteral("RMD ") : QStringLiteral("DELE ")) + steps[top].path;
            steps.removeLast();
            co_await _cmd(command, accept(2));
        }
    }
}

QCoro::Task<void> FtpClient::rename(QString from, QString to)
{
    // RNFR only names the source and is answered with 3xx; RNTO must follow directly to carry out
    // the rename.
    co_await _cmd(QStringLiteral("RNFR ") + from, accept(3));
    co_await _cmd(QStringLiteral("RNTO ") + to, accept(2));
}

QList<FtpEntry> FtpClient::parseMlsd(const QString &text)
{
    QList<FtpEntry> entries;
    for (const QString &raw : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        const QString line = raw.trimmed();
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (line.isEmpty() || space < 0)
            continue;
        // The first space separates the facts from the name, so further spaces belong to the name:
        // "type=file;size=42; my file.txt" gives "my file.txt".
        const QString name = line.mid(space + 1);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        QHash<QString, QString> facts;
        for (const QString &part : line.left(space).split(QLatin1Char(';'))) {
            const qsizetype equals = part.indexOf(QLatin1Char('='));
            // Skips the empty part after the last semicolon as well as facts without a name. Names
            // are lowered because servers differ in their case.
            if (equals >= 1)
                facts.insert(part.left(equals).toLower(), part.mid(equals + 1));
        }
        const QString type = facts.value(QStringLiteral("type")).toLower();
        // These entries stand for the listed folder itself and its parent. They may carry a name
        // other than the dots, and remove() would otherwise descend into them.
        if (type == QLatin1String("cdir") || type == QLatin1String("pdir"))
            continue;
        FtpEntry entry;
        entry.name = name;
        entry.isDir = type == QLatin1String("dir");
        if (facts.contains(QStringLiteral("size"))) {
            bool ok = false;
            const qint64 value = facts.value(QStringLiteral("size")).toLongLong(&ok);
            if (ok)
                entry.size = value;
        }
        if (facts.contains(QStringLiteral("modify")))
            entry.modified = _parseMlsdTime(facts.value(QStringLiteral("modify")));
        entries.append(entry);
    }
    return entries;
}

std::optional<QDateTime> FtpClient::_parseMlsdTime(const QString &value)
{
    // Year, month, day, hour, minute and second fill 14 digits without separators; anything after
    // them, such as a fraction, is ignored.
    if (value.size() < 14)
        return std::nullopt;
    int parts[6];
    const int offsets[6] = {0, 4, 6, 8, 10, 12};
    const int lengths[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        parts[i] = value.mid(offsets[i], lengths[i]).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // MLSD times are in UTC. Values out of range, such as month 13, give an invalid date and
    // therefore no time.
    const QDateTime utc(QDate(parts[0], parts[1], parts[2]), QTime(parts[3], parts[4], parts[5]), Qt::UTC);
    if (!utc.isValid())
        return std::nullopt;
    return utc.toLocalTime();
}

QList<FtpEntry> FtpClient::parseList(const QString &text)
{
    // Matches the long Unix format: kind, size, date and name are the four groups. Lines of
    // another shape, such as "total 12", are skipped. The date is not read, so `modified` stays
    // unset.
    static const QRegularExpression longListing(QStringLiteral(
        "^([\\-dl])\\S*\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+(\\w+\\s+\\d+\\s+[\\d:]+)\\s+(.+)$"));
    QList<FtpEntry> entries;
    for (const QString &raw : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        qsizetype end = raw.size();
        while (end > 0 && raw.at(end - 1).isSpace())
            --end;
        const QRegularExpressionMatch match = longListing.match(raw.left(end));
        if (!match.hasMatch())
            continue;
        const QChar kind = match.captured(1).at(0);
        QString name = match.captured(4);
        // Only a link has its target cut off: "cur -> v2" becomes "cur". An ordinary file may have
        // an arrow in its name and keeps it.
        if (kind == QLatin1Char('l')) {
            const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
            if (arrow >= 0)
                name.truncate(arrow);
        }
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        FtpEntry entry;
        entry.name = name;
        entry.isDir = kind == QLatin1Char('d');
        if (!entry.isDir)
            entry.size = match.captured(2).toLongLong();
        entries.append(entry);
    }
    return entries;
}

QString FtpClient::anonymousUrl(const QString &host, int port, const QString &path)
{
    const QString absolute = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    QStringList segments;
    // Each segment is encoded by itself so that the slashes between them survive: "/a b/c" becomes
    // "/a%20b/c". The empty first segment brings back the leading slash on joining.
    for (const QString &segment : absolute.split(QLatin1Char('/')))
        segments.append(QString::fromLatin1(QUrl::toPercentEncoding(segment, "!*'()")));
    QString url = QStringLiteral("ftp://") + host;
    if (port != 21)
        url += QLatin1Char(':') + QString::number(port);
    return url + segments.join(QLatin1Char('/'));
}

} // namespace zelvo
