#pragma once

// A scripted SMB2 server for what no real server does on demand: answers
// that are wrong on purpose, grants of few credits, interim answers.
#include "homenet/smb/ntlm.h"
#include "homenet/smb/smbclient.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo::test {

// An answer as a server sends it: the response flag set, the credits asked
// for granted.
inline QByteArray smbAnswer(const QByteArray &request, quint32 status, QByteArrayView body, quint32 tree = 0,
                            std::optional<quint64> id = std::nullopt, std::optional<quint16> credits = std::nullopt)
{
    using smb::smbU16;
    return smb::SmbWriter()
        .u32(0x424D53FE)
        .u16(64)
        .u16(1)
        .u32(status)
        .u16(smbU16(request, 12))
        .u16(credits.value_or(smbU16(request, 14)))
        .u32(0x01)
        .u32(0)
        .u64(id.value_or(smb::smbU64(request, 24)))
        .u32(0)
        .u32(tree ? tree : smb::smbU32(request, 36))
        .u64(0x55)
        .bytes(QByteArray(16, '\0'))
        .bytes(body)
        .take();
}

inline QByteArray smbSignedWith(QByteArray message, const QByteArray &key)
{
    message[16] = char(quint8(message[16]) | 0x08);
    const QByteArray mac = smb::SmbClient::signature(key, message);
    message.replace(48, 16, mac);
    return message;
}

// A CHALLENGE message with an empty target name and no target information.
inline QByteArray ntlmChallenge()
{
    return smb::SmbWriter()
        .bytes(smb::ntlmSignature())
        .u32(2)
        .u64(0)
        .u32(smb::NtlmFlags)
        .bytes("\x01\x02\x03\x04\x05\x06\x07\x08")
        .u64(0)
        .u64(0)
        .take();
}

// The body of a CREATE answer for a file of `size` bytes with this id.
inline QByteArray smbCreateBody(quint64 size, const QByteArray &fileId = QByteArray(16, 'F'))
{
    return smb::SmbWriter()
        .u16(89)
        .u16(0)
        .u32(1)
        .bytes(QByteArray(40, '\0'))
        .u64(size)
        .u32(0)
        .u32(0)
        .bytes(fileId)
        .u32(0)
        .u32(0)
        .take();
}

// The body of a READ answer: its data offset byte (counted from the header's
// start) and data length as given, then the bytes.
inline QByteArray smbReadBody(const QByteArray &data, quint8 offset = 80, std::optional<quint32> length = std::nullopt)
{
    return smb::SmbWriter()
        .u16(17)
        .u8(offset)
        .u8(0)
        .u32(length.value_or(quint32(data.size())))
        .u32(0)
        .u32(0)
        .bytes(data)
        .take();
}

// The body of a QUERY_DIRECTORY answer carrying `buffer`.
inline QByteArray smbDirectoryBody(const QByteArray &buffer)
{
    return smb::SmbWriter().u16(9).u16(72).u32(quint32(buffer.size())).bytes(buffer).take();
}

// The body of a CLOSE answer.
inline QByteArray smbCloseBody() { return smb::SmbWriter().u16(60).bytes(QByteArray(58, '\0')).take(); }

// One FILE_ID_BOTH_DIR_INFORMATION record; `next` 0 for the last, else the
// padded length unless given.
inline QByteArray directoryRecord(const QString &name, quint8 attributes, quint64 size, quint64 written, bool last,
                                  std::optional<quint32> next = std::nullopt)
{
    const QByteArray utf16 = smb::SmbClient::_utf16(name);
    const quint32 length = quint32(104 + utf16.size());
    const quint32 padded = (length + 7) & ~7u;
    QByteArray record = smb::SmbWriter()
                            .u32(next.value_or(last ? 0 : padded))
                            .u32(0)
                            .u64(0)
                            .u64(0)
                            .u64(written)
                            .u64(0)
                            .u64(size)
                            .u64(size)
                            .u32(attributes)
                            .u32(quint32(utf16.size()))
                            .bytes(QByteArray(104 - 64, '\0'))
                            .bytes(utf16)
                            .take();
    if (!last)
        record.append(qsizetype(padded - length), '\0');
    return record;
}

// A scripted SMB2 server: the connection handshake by the book, then each
// further request handed to `onOther`.
class ScriptedSmb : public QObject {
public:
    bool challengeFirst = true;   // else the first SESSION_SETUP succeeds at once
    QByteArray key;               // signs the answers of the session once set
    bool requireSigning = false;
    quint16 sessionFlags = 0;     // of the last SESSION_SETUP answer: 1 guest, 2 null
    std::optional<quint16> grants; // credits granted by the NEGOTIATE answer; else those asked for
    std::optional<quint16> setupGrants; // the same for the SESSION_SETUP and TREE_CONNECT answers
    std::function<QByteArray(QByteArray)> treeAnswer; // may alter the TREE_CONNECT answer
    std::function<void(const QByteArray &)> onOther;
    QList<QByteArray> requests;

    // Without `onOther`, the server of one file (and of any folder): CREATE
    // gives the size of `file`, READ its bytes through `readBody` (a sound
    // answer unless it is set), QUERY_DIRECTORY answers what `listing` gives
    // for the round (none: no more files), CLOSE succeeds and is counted.
    QByteArray file;
    std::function<QByteArray(QByteArray data)> readBody;
    std::function<std::optional<QByteArray>(int round)> listing;
    int closes = 0;

    ScriptedSmb()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                ++_accepted;
                auto state = std::make_shared<Connection>();
                connect(socket, &QIODevice::readyRead, this, [this, socket, state] { onData(socket, *state); });
                connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }
    // The connection of the request last handled.
    QTcpSocket *socket() const { return _socket; }
    int accepted() const { return _accepted; }
    QList<quint64> ids() const
    {
        QList<quint64> out;
        for (const QByteArray &request : requests)
            out << smb::smbU64(request, 24);
        return out;
    }
    void send(const QByteArray &bytes)
    {
        if (!_socket)
            return;
        _socket->write(bytes);
        _socket->flush();
    }
    QByteArray sealed(const QByteArray &message) const { return key.isEmpty() ? message : smbSignedWith(message, key); }
    // Answers a request of `onOther`, signed when a key is set.
    void answer(const QByteArray &request, quint32 status, QByteArrayView body)
    {
        send(smb::SmbClient::frame(sealed(smbAnswer(request, status, body))));
    }

private:
    struct Connection {
        QByteArray buffer;
        int setups = 0;
    };

    void onData(QTcpSocket *socket, Connection &connection)
    {
        connection.buffer += socket->readAll();
        while (connection.buffer.size() >= 4) {
            const QByteArray &buffer = connection.buffer;
            const int length = (quint8(buffer[1]) << 16) | (quint8(buffer[2]) << 8) | quint8(buffer[3]);
            if (buffer.size() < 4 + length)
                break;
            const QByteArray request = buffer.mid(4, length);
            connection.buffer.remove(0, 4 + length);
            requests << request;
            _socket = socket;
            handshake(request, connection.setups);
        }
    }

    void handshake(const QByteArray &request, int &setups)
    {
        using namespace smb;
        switch (smbU16(request, 12)) {
        case SmbCommand::negotiate: {
            const QByteArray body = SmbWriter()
                                        .u16(65)
                                        .u16(requireSigning ? 0x03 : 0x01)
                                        .u16(0x0210)
                                        .u16(0)
                                        .bytes(QByteArray(16, 'g'))
                                        .u32(0x04)
                                        .u32(65536)
                                        .u32(1 << 20)
                                        .u32(65536)
                                        .u64(0)
                                        .u64(0)
                                        .u16(0)
                                        .u16(0)
                                        .u32(0)
                                        .take();
            send(SmbClient::frame(smbAnswer(request, 0, body, 0, std::nullopt, grants)));
            break;
        }
        case SmbCommand::sessionSetup:
            if (setups++ == 0 && challengeFirst) {
                const QByteArray challenge = ntlmChallenge();
                const QByteArray body = SmbWriter().u16(9).u16(0).u16(72).u16(quint16(challenge.size())).bytes(challenge).take();
                send(SmbClient::frame(smbAnswer(request, SmbStatus::moreProcessingRequired, body, 0, std::nullopt, setupGrants)));
            } else {
                const QByteArray body = SmbWriter().u16(9).u16(sessionFlags).u16(0).u16(0).take();
                const QByteArray answer = smbAnswer(request, 0, body, 0, std::nullopt, setupGrants);
                send(SmbClient::frame(setups > 1 && !sessionFlags ? sealed(answer) : answer));
            }
            break;
        case SmbCommand::treeConnect: {
            const QByteArray body = SmbWriter().u16(16).u8(1).u8(0).u32(0).u32(0).u32(0x1f01ff).take();
            QByteArray message = sealed(smbAnswer(request, 0, body, 7, std::nullopt, setupGrants));
            if (treeAnswer)
                message = treeAnswer(message);
            send(SmbClient::frame(message));
            break;
        }
        default:
            if (onOther)
                onOther(request);
            else
                serve(request);
        }
    }

    void serve(const QByteArray &request)
    {
        using namespace smb;
        switch (smbU16(request, 12)) {
        case SmbCommand::create:
            _rounds = 0;
            answer(request, 0, smbCreateBody(quint64(file.size())));
            break;
        case SmbCommand::read: {
            const QByteArray data = file.mid(qsizetype(smbU64(request, 64 + 8)), smbU32(request, 64 + 4));
            if (data.isEmpty())
                answer(request, SmbStatus::endOfFile, smbReadBody({}));
            else
                answer(request, 0, readBody ? readBody(data) : smbReadBody(data));
            break;
        }
        case SmbCommand::queryDirectory: {
            const std::optional<QByteArray> buffer = listing ? listing(_rounds++) : std::nullopt;
            answer(request, buffer ? 0 : SmbStatus::noMoreFiles, smbDirectoryBody(buffer.value_or(QByteArray())));
            break;
        }
        default:
            closes += smbU16(request, 12) == SmbCommand::close;
            answer(request, 0, smbCloseBody());
        }
    }

    QTcpServer _server;
    QPointer<QTcpSocket> _socket;
    int _accepted = 0;
    int _rounds = 0;
};

} // namespace zelvo::test
