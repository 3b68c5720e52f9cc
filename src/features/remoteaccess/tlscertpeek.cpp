/*
 * Learns the names a TLS server shows in its certificate, without a key exchange where possible.
 * TlsCertPeek::read connects over TCP, sends a hand-built hello and feeds what comes back to a
 * TlsFlightReader until the first certificate is whole, then passes its DER to X509Names.
 * IoRemoteNet::tlsPeer tries that first and falls back on QSslSocket when it brings nothing and a
 * server name is known. In both, socket signals end the wait through a Waker, and those signals
 * are cut before the socket is aborted.
 */
#include "features/remoteaccess/tlscertpeek.h"

#include "features/remoteaccess/addressrules.h"
#include "features/remoteaccess/x509names.h"
#include "homenet/net/tcpconnect.h"
#include "core/waker.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <memory>

namespace zelvo {

namespace {

using std::chrono::milliseconds;

// Masking to the low byte lets the wider writers pass shifted values as they are: tlsPut16 of
// 0xC02F writes C0, then 2F.
void tlsPut8(QByteArray &out, int v) { out += char(v & 0xFF); }
void tlsPut16(QByteArray &out, int v)
{
    tlsPut8(out, v >> 8);
    tlsPut8(out, v);
}
void tlsPut24(QByteArray &out, int v)
{
    tlsPut8(out, v >> 16);
    tlsPut16(out, v);
}

// Type and length take two bytes each, so an extension costs four bytes on top of its data.
void extension(QByteArray &out, int type, const QByteArray &data)
{
    tlsPut16(out, type);
    tlsPut16(out, int(data.size()));
    out += data;
}

QByteArray secureRandom(int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

} // namespace

// Built from the inside out, because each length field needs the finished size of what follows it:
// extensions, body, handshake, record. No supported_versions extension is sent, so the server can
// choose TLS 1.2 at most, where the certificate travels in the clear. Under 1.3 it would be
// encrypted and TlsFlightReader could not read it.
QByteArray TlsCertPeek::clientHello(const std::optional<QString> &serverName)
{
    static const int suites[] = {0xC02F, 0xC030, 0xC02B, 0xC02C, 0xCCA8, 0xCCA9, 0xC013,
                                 0xC014, 0xC009, 0xC00A, 0x009C, 0x009D, 0x002F, 0x0035};
    static const int signatures[] = {0x0403, 0x0503, 0x0603, 0x0804, 0x0805,
                                     0x0806, 0x0401, 0x0501, 0x0601, 0x0201};
    QByteArray extensions;
    const QByteArray name = serverName ? normalizeName(*serverName).toLatin1() : QByteArray();
    if (!name.isEmpty()) {
        QByteArray data;
        // The list length also counts a type byte and the two-byte name length: a name of 15
        // characters gives 18 here and 15 below.
        tlsPut16(data, int(name.size()) + 3);
        tlsPut8(data, 0);
        tlsPut16(data, int(name.size()));
        data += name;
        extension(extensions, 0x0000, data);
    }
    {
        QByteArray groups;
        // Three groups of two bytes each. The count is written by hand and must change with the
        // list, like the 20 for the ten signature algorithms.
        tlsPut16(groups, 6);
        tlsPut16(groups, 0x001D);
        tlsPut16(groups, 0x0017);
        tlsPut16(groups, 0x0018);
        extension(extensions, 0x000A, groups);
    }
    extension(extensions, 0x000B, QByteArray("\x01\x00", 2));
    {
        QByteArray algorithms;
        tlsPut16(algorithms, 20);
        for (int s : signatures)
            tlsPut16(algorithms, s);
        extension(extensions, 0x000D, algorithms);
    }
    extension(extensions, 0xFF01, QByteArray(1, '\0'));

    QByteArray body;
    tlsPut16(body, 0x0303);
    body += secureRandom(32);
    tlsPut8(body, 0);
    tlsPut16(body, int(std::size(suites)) * 2);
    for (int s : suites)
        tlsPut16(body, s);
    tlsPut8(body, 1);
    tlsPut8(body, 0);
    tlsPut16(body, int(extensions.size()));
    body += extensions;

    QByteArray handshake;
    tlsPut8(handshake, 1);
    tlsPut24(handshake, int(body.size()));
    handshake += body;

    QByteArray record;
    tlsPut8(record, 22);
    // The record header says 0x0301 although the body asks for 0x0303, since some older servers
    // reject a higher version in the first record.
    tlsPut16(record, 0x0301);
    tlsPut16(record, int(handshake.size()));
    record += handshake;
    return record;
}

// Works in two stages, because a message may span records and a record may hold several messages:
// whole records lose their headers and go to _handshake, then whole messages are walked there.
// Unfinished tails wait for the next call. After a throw or a returned certificate the buffers are
// not fully trimmed, so a reader serves one connection and must not be fed again.
std::optional<QByteArray> TlsFlightReader::add(const QByteArray &bytes)
{
    _bytesSeen += bytes.size();
    // Counts everything received, not just what is still buffered; exactly 262144 bytes still
    // pass.
    if (_bytesSeen > kMaxBytes)
        throw TlsFormatError("first flight too long");
    _records += bytes;
    qsizetype at = 0;
    while (_records.size() - at >= 5) {
        const int type = uchar(_records[at]);
        if (type == 21)
            throw TlsFormatError("alert");
        if (type != 22 || uchar(_records[at + 1]) != 3)
            throw TlsFormatError("not a TLS handshake");
        const int length = (uchar(_records[at + 3]) << 8) | uchar(_records[at + 4]);
        // A header of 16 03 03 00 4A announces 74 bytes, so the record waits until 79 are
        // buffered.
        if (_records.size() - at - 5 < length)
            break;
        if (++_recordsSeen > kMaxRecords)
            throw TlsFormatError("too many records");
        _handshake += QByteArrayView(_records).sliced(at + 5, length);
        at += 5 + length;
    }
    _records.remove(0, at);

    qsizetype walked = 0;
    while (_handshake.size() - walked >= 4) {
        const int type = uchar(_handshake[walked]);
        const int length = (uchar(_handshake[walked + 1]) << 16) | (uchar(_handshake[walked + 2]) << 8)
            | uchar(_handshake[walked + 3]);
        if (_handshake.size() - walked - 4 < length)
            break;
        const qsizetype body = walked + 4;
        if (type == 2 && length >= 2) {
            if (uchar(_handshake[body]) != 3 || uchar(_handshake[body + 1]) != 3)
                throw TlsFormatError("not TLS 1.2");
        } else if (type == 14) {
            // Message 14 ends the server's flight, and a certificate would have returned before
            // it.
            throw TlsFormatError("no certificate");
        } else if (type == 11) {
            if (length < 6)
                throw TlsFormatError("empty certificate list");
            // Three bytes of list length come first, then three for this certificate's own length,
            // hence the 6: a certificate of 1000 bytes needs a message of at least 1006.
            const int first = (uchar(_handshake[body + 3]) << 16) | (uchar(_handshake[body + 4]) << 8)
                | uchar(_handshake[body + 5]);
            if (length < first + 6)
                throw TlsFormatError("bad certificate");
            return _handshake.mid(body + 6, first);
        }
        walked = body + length;
    }
    _handshake.remove(0, walked);
    return std::nullopt;
}

TlsPeer TlsCertPeek::namesOf(const QByteArray &der)
{
    TlsPeer peer;
    if (const auto cn = X509Names::commonNameFromDer(der))
        peer.names.append(*cn);
    // A common name repeated in the extension is listed twice; duplicates are not removed here.
    peer.names += X509Names::subjectAltNames(der);
    return peer;
}

QCoro::Task<std::optional<TlsPeer>> TlsCertPeek::read(QString host, quint16 port, std::optional<QString> serverName,
                                                      milliseconds limit)
{
    if (limit.count() <= 0)
        co_return std::nullopt;
    std::unique_ptr<QTcpSocket> socket;
    try {
        socket = co_await tcpConnect(host, port, limit);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!socket)
        co_return std::nullopt;
    QTcpSocket *tcp = socket.get();
    struct Read {
        TlsFlightReader reader;
        std::optional<QByteArray> der;
        bool done = false;
    };
    auto state = std::make_shared<Read>();
    Waker waker;
    const auto feed = [tcp, state, &waker] {
        const QByteArray chunk = tcp->readAll();
        // Late bytes are drained from the socket but not parsed, as the reader must not be fed
        // after a result or a fault.
        if (state->done)
            return;
        try {
            state->der = state->reader.add(chunk);
            if (state->der) {
                state->done = true;
                waker.wake();
            }
        } catch (const TlsFormatError &) {
            state->done = true;
            waker.wake();
        }
    };
    QObject::connect(tcp, &QTcpSocket::readyRead, tcp, feed);
    const auto end = [state, &waker] {
        state->done = true;
        waker.wake();
    };
    QObject::connect(tcp, &QAbstractSocket::disconnected, tcp, end);
    QObject::connect(tcp, &QAbstractSocket::errorOccurred, tcp, end);
    tcp->write(clientHello(serverName));
    // Bytes that arrived before readyRead was connected may raise no further signal, so they are
    // taken by hand.
    if (tcp->bytesAvailable() > 0)
        feed();
    // The outcome may already be known by now. If the limit runs out instead, der is still empty
    // and the answer is none.
    if (!state->done)
        co_await waker.wait(limit);
    // The slots borrow waker, which is destroyed before socket, and abort() can emit disconnected.
    // Cutting the signals first keeps end from running again.
    tcp->disconnect();
    tcp->abort();
    if (!state->der)
        co_return std::nullopt;
    co_return namesOf(*state->der);
}

QCoro::Task<std::optional<TlsPeer>> IoRemoteNet::tlsPeer(QString host, quint16 port, milliseconds limit,
                                                        std::optional<QString> sni)
{
    // One clock spans both tries, so the second gets only what the first left: of 3000 ms with
    // 1200 used, 1800 remain.
    QElapsedTimer clock;
    clock.start();
    std::optional<TlsPeer> raw = co_await TlsCertPeek::read(host, port, sni, limit);
    if (raw)
        co_return raw;
    if (!sni || sni->isEmpty())
        co_return std::nullopt;
    milliseconds left = limit - milliseconds(clock.elapsed());
    if (left.count() <= 0)
        co_return std::nullopt;

    // A server that refuses TLS 1.2 (1.3 only): the platform's handshake,
    // which sends nothing once it has the certificate. It is not checked
    // here, because only its names are read and nothing is trusted or sent.
    auto tls = std::make_unique<QSslSocket>();
    QSslConfiguration config = tls->sslConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls->setSslConfiguration(config);
    Waker waker;
    // Connected ahead of the connect call so that an early error is not missed.
    waker.listen(tls.get(), &QSslSocket::encrypted);
    waker.listen(tls.get(), &QAbstractSocket::errorOccurred);
    waker.listen(tls.get(), &QAbstractSocket::disconnected);
    tls->connectToHostEncrypted(host, port, normalizeName(*sni));
    if (!tls->isEncrypted())
        co_await waker.wait(left);
    // Read however the wait ended, as a handshake that fails late may already have delivered the
    // certificate.
    const QSslCertificate cert = tls->peerCertificate();
    tls->disconnect();
    tls->abort();
    if (cert.isNull())
        co_return std::nullopt;
    TlsPeer peer;
    // The subject as text, "/C=DE/CN=nas.example.net", for the CN rule.
    QString dn;
    // An attribute with several values adds one part for each. commonName then takes the first CN,
    // whereas the DER scan in namesOf takes the last.
    for (const QByteArray &attribute : cert.subjectInfoAttributes())
        for (const QString &value : cert.subjectInfo(attribute))
            dn += QLatin1Char('/') + QString::fromLatin1(attribute) + QLatin1Char('=') + value;
    if (const auto cn = X509Names::commonName(dn))
        peer.names.append(*cn);
    peer.names += X509Names::subjectAltNames(cert.toDer());
    co_return peer;
}

} // namespace zelvo
