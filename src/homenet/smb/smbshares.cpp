// The share listing of SmbClient: DCE/RPC NetrShareEnum through the named
// pipe "srvsvc" on the share "IPC$".
#include "homenet/smb/smbclient.h"

namespace zelvo::smb {

namespace {

constexpr quint32 fsctlPipeTransceive = 0x0011C017;
constexpr quint32 pipeOutputLimit = 65536;
constexpr quint8 rpcBind = 11;
constexpr quint8 rpcBindAck = 12;
constexpr quint8 rpcRequest = 0;
constexpr quint8 rpcResponse = 2;
// The 16 bytes rpcHead writes plus the 8 that a request adds (stub length and two 16-bit fields).
// A response is stripped by the same amount before its stub is parsed.
constexpr qsizetype rpcHeaderSize = 24;
constexpr quint16 opNetrShareEnum = 15;
constexpr quint32 shareSpecial = 0x80000000;

// srvsvc 4b324fc8-1670-01d3-1278-5a47bf6ee188 and NDR
// 8a885d04-1ceb-11c9-9fe8-08002b104860, in a GUID's little-endian order.
constexpr char srvsvcUuid[] = "\xc8\x4f\x32\x4b\x70\x16\xd3\x01\x12\x78\x5a\x47\xbf\x6e\xe1\x88";
constexpr char ndrUuid[] = "\x04\x5d\x88\x8a\xeb\x1c\xc9\x11\x9f\xe8\x08\x00\x2b\x10\x48\x60";

// Writes the 16 bytes that open both messages. `fragmentLength` counts the whole message, these 16
// bytes included, so the caller must know the final size beforehand.
void rpcHead(SmbWriter &out, quint8 type, quint16 fragmentLength, quint32 callId)
{
    out.u8(5).u8(0).u8(type).u8(0x03).bytes(QByteArrayView("\x10\0\0\0", 4)).u16(fragmentLength).u16(0).u32(callId);
}

// Reads 32-bit values in sequence; any read past the end marks the whole
// parse as failed.
class StubReader {
public:
    explicit StubReader(QByteArrayView stub)
        : _stub(stub)
    {
    }
    bool failed() const { return _failed; }
    // After a failed read the position stays put and the result is 0, so callers can read several
    // values and check failed() once afterwards.
    quint32 u32()
    {
        if (_position + 4 > _stub.size()) {
            _failed = true;
            return 0;
        }
        const quint32 value = smbU32(_stub, _position);
        _position += 4;
        return value;
    }
    // A conformant varying string: maximum count, offset, actual count, the
    // units, then on to the next multiple of 4. One trailing zero goes.
    QString string()
    {
        u32();
        u32();
        const quint64 count = u32();
        // The count is widened to 64 bits so that doubling it cannot wrap: 0x80000000 units would
        // become 0 bytes in 32 bits and pass the check.
        if (_failed || count * 2 > quint64(_stub.size() - _position)) {
            _failed = true;
            return {};
        }
        QString text = SmbClient::_fromUtf16(_stub.sliced(_position, qsizetype(count) * 2));
        _position += qsizetype(count) * 2;
        // Alignment counts from the start of the stub: 5 units starting at 12 end at 22, and the
        // next value is read at 24. This may step past the end of the stub; the next u32() then
        // fails.
        _position = (_position + 3) & ~qsizetype(3);
        if (text.endsWith(QChar(0)))
            text.chop(1);
        return text;
    }

private:
    QByteArrayView _stub;
    qsizetype _position = 0;
    bool _failed = false;
};

} // namespace

QByteArray SmbClient::dceBind()
{
    SmbWriter out;
    // 72 is the full size of this message: 16 for the head, 12 and 4 for the next two lines, 20
    // for each UUID line. It must change with any field added here.
    rpcHead(out, rpcBind, 72, 1);
    out.u16(4280).u16(4280).u32(0).u8(1).u8(0).u16(0);
    out.u16(0).u8(1).u8(0);
    out.bytes(QByteArrayView(srvsvcUuid, 16)).u16(3).u16(0);
    // The array has a zero byte inside and the literal's closing zero as a 17th byte; the explicit
    // 16 takes exactly the UUID.
    out.bytes(QByteArrayView(ndrUuid, 16)).u32(2);
    return out.take();
}

QByteArray SmbClient::dceShareEnum(const QString &host)
{
    const QString server = QStringLiteral("\\\\") + host;
    // Counts the closing zero, which is written separately below. Host "nas1" gives 6 characters,
    // so 7 units.
    const quint32 units = quint32(server.size()) + 1;
    SmbWriter stub;
    stub.u32(0x00020000).u32(units).u32(0).u32(units).bytes(_utf16(server)).u16(0);
    QByteArray bytes = stub.take();
    // Pads to a multiple of 4 before the next 32-bit value. With "nas1" the stub is 16 + 14 = 30
    // bytes and gets 2 more; the outer remainder turns 4 into 0 when nothing is needed.
    bytes.append((4 - bytes.size() % 4) % 4, '\0');
    SmbWriter rest;
    rest.u32(1).u32(1).u32(0x00020004).u32(0).u32(0).u32(0xFFFFFFFF).u32(0x00020008).u32(0);
    bytes += rest.take();

    SmbWriter out;
    rpcHead(out, rpcRequest, quint16(bytes.size() + rpcHeaderSize), 2);
    out.u32(quint32(bytes.size())).u16(0).u16(opNetrShareEnum).bytes(bytes);
    return out.take();
}

// Takes the response without its 24-byte header. A stub that ends early gives an empty list, never
// a partial one.
QStringList SmbClient::parseShareEnum(QByteArrayView stub)
{
    StubReader reader(stub);
    reader.u32();
    reader.u32();
    if (reader.u32() == 0 || reader.failed())
        return {};
    const quint32 count = reader.u32();
    if (reader.u32() == 0 || reader.failed())
        return {};
    // The array's own maximum count, which precedes its elements; the loop goes by the count read
    // earlier.
    reader.u32();
    struct Triple {
        quint32 name;
        quint32 type;
        quint32 remark;
    };
    // The fixed parts of all entries come first and their strings follow in the same order, hence
    // the two passes.
    QList<Triple> triples;
    // Each triple takes 12 bytes: a count beyond the stub fails below.
    for (quint32 i = 0; i < count && !reader.failed(); ++i) {
        Triple triple;
        triple.name = reader.u32();
        triple.type = reader.u32();
        triple.remark = reader.u32();
        triples << triple;
    }
    QStringList names;
    for (const Triple &triple : triples) {
        if (reader.failed())
            break;
        QString name;
        if (triple.name != 0)
            name = reader.string();
        // The remark is not used but must be read, because the next entry's name starts right
        // after it. A zero pointer means that no string was sent.
        if (triple.remark != 0)
            reader.string();
        // Type 0x80000000 has a low byte of 0 and is dropped by the shareSpecial test; type 3 is
        // dropped by the low byte.
        if (triple.name != 0 && !name.endsWith(QLatin1Char('$')) && !(triple.type & shareSpecial)
            && (triple.type & 0xff) == 0)
            names << name;
    }
    if (reader.failed())
        return {};
    return names;
}

QCoro::Task<QByteArray> SmbClient::_transceive(QByteArray fileId, QByteArray input)
{
    SmbWriter body;
    // The fixed part takes 56 bytes with the 16-byte file id, so the input starts at 64 + 56 =
    // 120, counted from the SMB2 header.
    body.u16(57)
        .u16(0)
        .u32(fsctlPipeTransceive)
        .bytes(fileId)
        .u32(120)
        .u32(quint32(input.size()))
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(pipeOutputLimit)
        .u32(1)
        .u32(0)
        .bytes(input);
    SmbRequestOptions options;
    // An answer with bufferOverflow still carries the bytes that fitted.
    options.expect = {SmbStatus::success, SmbStatus::bufferOverflow};
    const Smb2Message answer = co_await _sendRecv(SmbCommand::ioctl, body.take(), options);
    const QByteArrayView reply = answer.body();
    // The wire offset counts from the SMB2 header, while body() starts 64 bytes later: 112 becomes
    // 48. Signed, so that an offset below 64 shows as negative.
    const qint64 offset = qint64(smbU32(reply, 32)) - 64;
    const qint64 count = smbU32(reply, 36);
    // The empty result fails the size checks in _shareEnum, which reports it as "rpc-bind" or
    // "rpc-fault".
    if (offset < 0 || offset + count > reply.size())
        co_return QByteArray();
    co_return reply.sliced(offset, count).toByteArray();
}

// The bind must be acknowledged before the request goes out, on the same open pipe.
QCoro::Task<QStringList> SmbClient::_shareEnum(QByteArray pipeId)
{
    const QByteArray bound = co_await _transceive(pipeId, dceBind());
    if (bound.size() < 3 || quint8(bound.at(2)) != rpcBindAck)
        throw SmbException(QStringLiteral("rpc-bind"));
    const QByteArray response = co_await _transceive(pipeId, dceShareEnum(_settings.host));
    // The size check also keeps the sliced() below within the response.
    if (response.size() < rpcHeaderSize || quint8(response.at(2)) != rpcResponse)
        throw SmbException(QStringLiteral("rpc-fault"));
    co_return parseShareEnum(QByteArrayView(response).sliced(rpcHeaderSize));
}

QCoro::Task<QStringList> SmbClient::listShares()
{
    const Open pipe = co_await _createOpen(QStringLiteral("srvsvc"), OpenKind::File, SmbAccess::pipe);
    QStringList names = co_await _closing(pipe.fileId, _shareEnum(pipe.fileId));
    co_return names;
}

} // namespace zelvo::smb
