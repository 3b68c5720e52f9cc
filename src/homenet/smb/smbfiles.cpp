// The file and folder operations of SmbClient: CREATE, CLOSE,
// QUERY_DIRECTORY and SET_INFO, and what is built on them.
#include "homenet/net/listinglimits.h"
#include "homenet/smb/ntlm.h"
#include "homenet/smb/smbclient.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <vector>

namespace zelvo::smb {

namespace {

// SmbAccess says what may be done to an open; these say what it must be: the server refuses the
// CREATE when the path names the other kind.
constexpr quint32 optionDirectory = 0x00000001;
constexpr quint32 optionNonDirectory = 0x00000040;
constexpr quint8 infoDisposition = 13;
constexpr quint8 infoRename = 10;
constexpr quint8 classIdBothDirectory = 37;
constexpr quint32 directoryBufferLength = 65536;
// Bytes of a record before its name; the fields parseDirectoryInfo reads at 0, 24, 40, 56 and 60
// all lie within them.
constexpr qsizetype directoryRecordHead = 104;
constexpr quint8 attributeHidden = 0x02;
constexpr quint8 attributeSystem = 0x04;
constexpr quint8 attributeDirectory = 0x10;
// Milliseconds from 1601-01-01 (FILETIME's start) to 1970-01-01.
constexpr quint64 filetimeEpochMs = 11644473600000ULL;
// Directory records start on 8-byte boundaries.
constexpr quint32 directoryRecordAlignment = 8;
// QUERY_DIRECTORY rounds of one listing: a server that never says "no more
// files" ends here at the latest, whatever little each answer holds.
constexpr int directoryRoundsLimit = 100000;

// Gives a task without a result a value, the form in which _setInfo's work is handed to _closing.
// An exception from the work passes through.
QCoro::Task<bool> finished(QCoro::Task<void> work)
{
    co_await std::move(work);
    co_return true;
}

// The share's root is the empty path, so its members get no leading backslash: "" and "a" give
// "a", "a" and "b" give "a\b".
QString memberPath(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : folder + QLatin1Char('\\') + name;
}

} // namespace

// Turns "/films/new/" into "films\new" and "/" into the empty root path. Separators doubled inside
// the path stay.
QString SmbClient::_smbPath(const QString &path)
{
    QString out = path;
    out.replace(QLatin1Char('/'), QLatin1Char('\\'));
    qsizetype first = 0;
    while (first < out.size() && out.at(first) == QLatin1Char('\\'))
        ++first;
    // Stops at first, so a path of nothing but separators ends with length 0, not a negative one.
    qsizetype last = out.size();
    while (last > first && out.at(last - 1) == QLatin1Char('\\'))
        --last;
    return out.sliced(first, last - first);
}

QByteArray SmbClient::_utf16(const QString &text) { return utf16le(text); }

// Goes by whole code units: an odd last byte is dropped, and a surrogate pair passes through as
// two QChars.
QString SmbClient::_fromUtf16(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(smbU16(bytes, i)));
    return out;
}

// Opens what exists and creates nothing (disposition 1), while others may still read, write and
// delete it (share mode 7). The name offset 120 is the 64-byte message header plus the 56 bytes
// written before the name; the name's length is in bytes, not characters.
QByteArray SmbClient::_createRequest(const QString &path, OpenKind kind, quint32 access)
{
    const QByteArray name = _utf16(_smbPath(path));
    SmbWriter body;
    body.u16(57)
        .u8(0)
        .u8(0)
        .u32(2)
        .u64(0)
        .u64(0)
        .u32(access)
        .u32(0)
        .u32(7)
        .u32(1)
        .u32(kind == OpenKind::Folder ? optionDirectory : optionNonDirectory)
        .u16(120)
        .u16(quint16(name.size()))
        .u32(0)
        .u32(0);
    // The root has an empty name, yet the request must carry a buffer byte.
    body.bytes(name.isEmpty() ? QByteArray(1, '\0') : name);
    return body.take();
}

// The size takes bytes 48 to 55 of the body. A result of 0 means an empty file or an answer too
// short to hold it.
quint64 SmbClient::createEndOfFile(QByteArrayView body) { return body.size() < 56 ? 0 : smbU64(body, 48); }

QCoro::Task<SmbClient::Open> SmbClient::_createOpen(QString path, OpenKind kind, quint32 access)
{
    const Smb2Message answer = co_await _sendRecv(SmbCommand::create, _createRequest(path, kind, access));
    Open open;
    const QByteArrayView reply = answer.body();
    // The id is bytes 64 to 79 of the body, hence the 80.
    open.fileId = reply.size() >= 80 ? reply.sliced(64, 16).toByteArray() : QByteArray(16, '\0');
    open.endOfFile = createEndOfFile(answer.body());
    co_return open;
}

// Takes the id by value, as the coroutines here do with their arguments: the frame must own them
// once it is suspended and the caller's are gone.
QCoro::Task<void> SmbClient::_close(QByteArray fileId)
{
    SmbWriter body;
    body.u16(24).u16(0).u32(0).bytes(fileId);
    try {
        co_await _sendRecv(SmbCommand::close, body.take());
    } catch (...) {
        // A failed close changes nothing for the caller: the server drops
        // the open with the connection at the latest.
    }
}

// Needs no READ: the size comes with the CREATE answer, so the right to read attributes is enough.
QCoro::Task<quint64> SmbClient::fileSize(QString path)
{
    const Open open = co_await _createOpen(path, OpenKind::File, SmbAccess::readAttributes);
    co_await _close(open.fileId);
    co_return open.endOfFile;
}

// Offset and length of the data within the body of a READ answer. None means the answer is
// malformed, while a pair of zeros means it is sound but holds no data; SmbReadStream treats the
// first as an error and the second as the file's end.
std::optional<std::pair<qsizetype, qsizetype>> SmbClient::_readSpan(QByteArrayView body)
{
    if (body.size() < 8)
        return std::nullopt;
    // The server counts from the start of the message header: 80 means byte 16 of the body.
    // Without the quint8 cast, values from 128 up could turn negative.
    const qsizetype offset = qsizetype(quint8(body.at(2))) - 64;
    const qsizetype length = qsizetype(smbU32(body, 4));
    // No data lies anywhere, whatever the offset says.
    if (length == 0)
        return std::make_pair(qsizetype(0), qsizetype(0));
    if (offset < 0 || offset + length > body.size())
        return std::nullopt;
    return std::make_pair(offset, length);
}

// Malformed and dataless answers both come back empty here; use _readSpan where the difference
// matters.
QByteArray SmbClient::readData(QByteArrayView body)
{
    const auto span = _readSpan(body);
    return span ? body.sliced(span->first, span->second).toByteArray() : QByteArray();
}

// The last zero byte is the buffer byte that the structure size 49 counts on top of the 48 fixed
// ones.
QByteArray SmbClient::_readRequest(const QByteArray &fileId, quint64 offset, quint32 length)
{
    SmbWriter body;
    body.u16(49).u8(0).u8(0).u32(length).u64(offset).bytes(fileId).u32(0).u32(0).u32(0).u16(0).u16(0).u8(0);
    return body.take();
}

// Sends nothing yet: the stream opens the file on its first next() and closes it itself. The byte
// at end is no longer read.
SmbReadStream SmbClient::openRead(QString path, quint64 start, std::optional<quint64> end)
{
    return SmbReadStream(this, std::move(path), start, end);
}

QCoro::Task<SmbClient::Open> SmbClient::openFile(QString path)
{
    return _createOpen(std::move(path), OpenKind::File, SmbAccess::readData);
}

// The stream leaves the file open when it ends, so the id stays the caller's to close. The size
// from the open tells it how far it may send READs ahead.
SmbReadStream SmbClient::readOpen(const Open &file, quint64 start, std::optional<quint64> end)
{
    return SmbReadStream::overOpenFile(this, file.fileId, file.endOfFile, start, end);
}

QByteArray SmbClient::queryDirectoryBuffer(QByteArrayView body)
{
    const qsizetype offset = qsizetype(smbU16(body, 2)) - 64;
    const qsizetype length = qsizetype(smbU32(body, 4));
    if (length == 0 || offset < 0 || offset + length > body.size())
        return {};
    return body.sliced(offset, length).toByteArray();
}

// Touches no client state, so it can run on a worker thread. An empty buffer gives an empty list;
// one malformed record discards the whole buffer.
std::optional<QList<SmbEntry>> SmbClient::parseDirectoryInfo(QByteArrayView buffer)
{
    QList<SmbEntry> entries;
    if (buffer.isEmpty())
        return entries;
    qsizetype position = 0;
    // Every accepted record moves the position on by at least its own
    // length, so the records never overlap and the loop ends: at a next
    // offset of 0, or where the next record would not fit.
    for (;;) {
        // Also catches a next offset that led past the buffer: the difference is then negative.
        if (buffer.size() - position < directoryRecordHead)
            return std::nullopt;
        const QByteArrayView record = buffer.sliced(position);
        const quint32 next = smbU32(record, 0);
        const qsizetype nameLength = smbU32(record, 60);
        if (nameLength > record.size() - directoryRecordHead)
            return std::nullopt;
        // With a name of 10 bytes the record is 114 long, so the next may start at 120 at the
        // earliest.
        if (next != 0 && (next < directoryRecordHead + nameLength || next % directoryRecordAlignment != 0))
            return std::nullopt;
        const QString name = _fromUtf16(record.sliced(directoryRecordHead, nameLength));
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            const quint8 attributes = quint8(record.at(56));
            SmbEntry entry;
            entry.name = name;
            entry.isDir = attributes & attributeDirectory;
            entry.hidden = attributes & (attributeHidden | attributeSystem);
            if (!entry.isDir)
                entry.size = smbU64(record, 40);
            const quint64 written = smbU64(record, 24);
            // FILETIME counts 100 ns steps, 10000 to the millisecond: 116444736010000000 gives
            // 1000 ms, one second into 1970. Times up to 1970 itself count as none, which keeps
            // the unsigned subtraction from wrapping.
            if (written > 0 && written / 10000 > filetimeEpochMs)
                entry.modified = QDateTime::fromMSecsSinceEpoch(qint64(written / 10000 - filetimeEpochMs));
            entries << entry;
        }
        if (next == 0)
            break;
        position += next;
    }
    return entries;
}

// The server keeps the scan's place in the open, so each round continues the last; the flag 0x01
// starts it afresh in the first round.
QCoro::Task<QList<SmbEntry>> SmbClient::_queryDirectory(QByteArray fileId)
{
    const QByteArray pattern = _utf16(QStringLiteral("*"));
    QList<SmbEntry> entries;
    qint64 received = 0;
    for (int round = 0;; ++round) {
        if (round == directoryRoundsLimit)
            listing::failTooLarge();
        SmbWriter body;
        body.u16(33)
            .u8(classIdBothDirectory)
            .u8(round == 0 ? 0x01 : 0x00)
            .u32(0)
            .bytes(fileId)
            .u16(96)
            .u16(quint16(pattern.size()))
            .u32(directoryBufferLength)
            .bytes(pattern);
        SmbRequestOptions options;
        // The end of the folder arrives as a status, so it has to be accepted as an answer, not
        // treated as a failure.
        options.expect = {SmbStatus::success, SmbStatus::noMoreFiles};
        const Smb2Message answer = co_await _sendRecv(SmbCommand::queryDirectory, body.take(), options);
        // Counts whole frames, headers included, so that answers with hardly any entries use up
        // the limit too.
        received += answer.frame.size();
        if (received > listing::maxBodyBytes)
            listing::failTooLarge();
        if (answer.status == SmbStatus::noMoreFiles)
            break;
        const QByteArray buffer = queryDirectoryBuffer(answer.body());
        if (buffer.isEmpty())
            break;
        // Off the interface's thread: a large folder is many rounds.
        const QPointer<SmbClient> alive(this);
        // The task holds its own QByteArray, so the view that the parser gets stays valid even if
        // this coroutine goes away.
        QFuture<std::optional<QList<SmbEntry>>> parsing = QtConcurrent::run(&SmbClient::parseDirectoryInfo, buffer);
        const std::optional<QList<SmbEntry>> parsed = co_await parsing;
        // The client may have been destroyed during the parsing; the next round would use it.
        if (!alive)
            throw SmbException(QStringLiteral("closed"));
        if (!parsed)
            throw SmbException(QStringLiteral("bad answer"));
        if (entries.size() + parsed->size() > listing::maxEntries)
            listing::failTooLarge();
        entries += *parsed;
    }
    co_return entries;
}

QCoro::Task<QList<SmbEntry>> SmbClient::list(QString path)
{
    const Open open = co_await _createOpen(path, OpenKind::Folder, SmbAccess::readData);
    QList<SmbEntry> entries = co_await _closing(open.fileId, _queryDirectory(open.fileId));
    co_return entries;
}

QCoro::Task<void> SmbClient::_setInfo(QByteArray fileId, quint8 infoClass, QByteArray buffer)
{
    SmbWriter body;
    body.u16(33).u8(1).u8(infoClass).u32(quint32(buffer.size())).u16(96).u16(0).u32(0).bytes(fileId).bytes(buffer);
    co_await _sendRecv(SmbCommand::setInfo, body.take());
}

// A server refuses to delete a folder that still has members, so remove() empties it first.
QCoro::Task<void> SmbClient::_removeOne(QString path, bool isDir)
{
    const Open open = co_await _createOpen(path, isDir ? OpenKind::Folder : OpenKind::File, SmbAccess::remove);
    // Delete pending: the server removes the member when it is closed.
    co_await _closing(open.fileId,
                     finished(_setInfo(open.fileId, infoDisposition, QByteArray(1, '\1'))));
}

// For a folder a with file x and subfolder b holding y, the order is a\x, a\b\y, a\b, a. The first
// failure ends the run, and what was removed by then stays removed.
QCoro::Task<void> SmbClient::remove(QString path, bool isDir)
{
    if (!isDir) {
        co_await _removeOne(path, false);
        co_return;
    }
    // Depth first without recursion: the server decides how deep it goes.
    struct Folder {
        QString path;
        QList<SmbEntry> members;
        qsizetype next = 0;
    };
    std::vector<Folder> folders;
    const QString root = _smbPath(path);
    QList<SmbEntry> rootMembers = co_await list(root);
    folders.push_back(Folder {root, std::move(rootMembers), 0});
    while (!folders.empty()) {
        // This reference dies with any push_back or pop_back on the vector, so what is needed
        // afterwards is copied out first.
        Folder &top = folders.back();
        if (top.next == top.members.size()) {
            const QString done = top.path;
            folders.pop_back();
            co_await _removeOne(done, true);
            continue;
        }
        // Moves on before the member is handled, so that after a subfolder is done its parent
        // resumes at the following member.
        const SmbEntry member = top.members.at(top.next++);
        const QString child = memberPath(top.path, member.name);
        if (member.isDir) {
            QList<SmbEntry> members = co_await list(child);
            folders.push_back(Folder {child, std::move(members), 0});
        } else {
            co_await _removeOne(child, false);
        }
    }
}

// The leading 0 forbids replacing an existing target. The name is the full path from the share's
// root, with its length in bytes: "films/a" counts 14.
QByteArray SmbClient::renameInfo(const QString &path)
{
    const QByteArray name = _utf16(_smbPath(path));
    return SmbWriter().u8(0).bytes(QByteArray(7, '\0')).u64(0).u32(quint32(name.size())).bytes(name).take();
}

// SMB asks for delete access to rename as well, hence the same access as in _removeOne.
QCoro::Task<void> SmbClient::rename(QString from, QString to, bool isDir)
{
    const Open open = co_await _createOpen(from, isDir ? OpenKind::Folder : OpenKind::File, SmbAccess::remove);
    co_await _closing(open.fileId, finished(_setInfo(open.fileId, infoRename, renameInfo(to))));
}

} // namespace zelvo::smb
