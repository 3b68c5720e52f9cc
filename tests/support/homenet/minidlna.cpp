/*
 * Runs a private minidlnad and decides when it is ready for a test. The constructor makes the
 * media folder so that the test can fill it; start() then picks the port, writes the
 * configuration, launches the server through ServerProcess and polls it. On this machine's own
 * network the poll counts entries with browseCount(), which asks browsePage() for one page after
 * another. In a namespace, whose network this process does not share, describes() runs curl inside
 * it instead. The URLs are built from the port that start() chose, so they are of use only after
 * it.
 */
#include "support/homenet/minidlna.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

namespace zelvo::test {

namespace {

constexpr int kReadyMs = 20000;

// One Browse of the direct children, written by hand so that the fixture does
// not lean on the client under test; the number of entries in the answer, or
// -1 when there was no answer.
int browsePage(const QString &host, quint16 port, const QString &objectId, int start)
{
    // Up to 200 entries are asked for from `start` on; the caller moves on by the number it really
    // got, so a shorter page does no harm.
    const QByteArray body = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:Browse "
        "xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><ObjectID>%1</ObjectID><BrowseFlag>"
        "BrowseDirectChildren</BrowseFlag><Filter>*</Filter><StartingIndex>%2</StartingIndex><RequestedCount>200"
        "</RequestedCount><SortCriteria></SortCriteria></u:Browse></s:Body></s:Envelope>")
                                 .arg(objectId)
                                 .arg(start)
                                 .toUtf8();
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(1000))
        return -1;
    // With HTTP/1.0 the server closes the connection after its answer, and that close is what ends
    // the read loop below. Content-Length has to count bytes, which body.size() does because the
    // text is already UTF-8.
    socket.write("POST /ctl/ContentDir HTTP/1.0\r\nHost: " + host.toLatin1() + ':' + QByteArray::number(port)
                 + "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
                   "SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    const QDeadlineTimer deadline(5000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // The deadline can pass between the loop's check and this call, hence the floor of 1 ms.
        if (socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
            answer += socket.readAll();
    }
    // Takes what was still buffered when the connection closed and the loop ended.
    answer += socket.readAll();
    if (!answer.startsWith("HTTP/1.1 200") && !answer.startsWith("HTTP/1.0 200"))
        return -1;
    // The entry list travels as escaped XML text inside the SOAP answer, so its tags read
    // "&lt;item " and not "<item ". The trailing space keeps to opening tags with attributes: two
    // folders and three videos give 2 + 3 = 5.
    return int(answer.count("&lt;item ") + answer.count("&lt;container "));
}

} // namespace

Minidlna::Minidlna(QString workDir, Options options)
    : _workDir(std::move(workDir))
    , _options(std::move(options))
{
    QDir().mkpath(mediaDir());
}

QString Minidlna::location() const
{
    return QStringLiteral("http://%1:%2/rootDesc.xml").arg(_options.host).arg(_port);
}

QString Minidlna::controlUrl() const
{
    return QStringLiteral("http://%1:%2/ctl/ContentDir").arg(_options.host).arg(_port);
}

QString Minidlna::makeVideo(const QString &path)
{
    // Picture and tone come from ffmpeg's own generators, so no sample file is needed; -y replaces
    // a file already at `path`.
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=64x48:rate=10"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=8000"), QStringLiteral("-t"),
                  QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("16k"),
                  QStringLiteral("-shortest"), path});
    // waitForFinished() also returns false when ffmpeg could not be started; the message then has
    // no ffmpeg output after its prefix.
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(ffmpeg.readAll());
    return {};
}

QString Minidlna::start(int items)
{
    const QString program = QStringLiteral("/usr/sbin/minidlnad");
    if (!QFile::exists(program))
        return program + QStringLiteral(" is missing (scripts/setup installs minidlna)");
    // In a namespace of its own every port is free; here, one nothing uses.
    _port = _options.netns.isEmpty() ? ServerProcess::freePort() : quint16(8200);
    const QString db = _workDir + QStringLiteral("/db");
    QDir().mkpath(db);
    const QString conf = _workDir + QStringLiteral("/minidlna.conf");
    QFile file(conf);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write ") + conf;
    // %4 appears twice, so database and log share one folder. The four strings go in through a
    // single arg() call, so a "%5" inside a path is not taken for a placeholder.
    file.write(QStringLiteral("port=%1\nnetwork_interface=%2\nmedia_dir=V,%3\ndb_dir=%4\nlog_dir=%4\ninotify=no\n"
                              "friendly_name=%5\nnotify_interval=900\n")
                   .arg(_port)
                   .arg(_options.interface, mediaDir(), db, _options.name)
                   .toUtf8());
    file.close();

    const QStringList own = {QStringLiteral("-f"), conf, QStringLiteral("-P"), _workDir + QStringLiteral("/minidlna.pid"),
                             QStringLiteral("-S")};
    const QString output = _workDir + QStringLiteral("/minidlna.out");
    QString why;
    // Both ways run the same command line. In the namespace `ip netns exec` comes in front and no
    // port is listed, since 8200 there belongs to another network stack.
    if (_options.netns.isEmpty()) {
        why = _process.start(program, own, {_port}, output);
    } else {
        why = _process.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"),
                                                               _options.netns, program} + own,
                             {}, output);
    }
    if (!why.isEmpty())
        return why;

    const QDeadlineTimer deadline(kReadyMs);
    // Stays -1 in the message below if no Browse was ever answered, and in a namespace, where
    // nothing is counted.
    int counted = -1;
    // A server that exits ends the wait at once instead of using up the 20 s.
    while (!deadline.hasExpired() && _process.running()) {
        if (_options.netns.isEmpty()) {
            counted = browseCount();
            // The count grows while minidlna scans, for example -1, 0, 2, 3 with `items` 3, so
            // only an exact match ends the wait. A folder holding more than `items` entries runs
            // into the timeout.
            if (counted == items)
                return {};
        } else if (describes()) {
            return {};
        }
        QThread::msleep(200);
    }
    QFile out(output);
    out.open(QIODevice::ReadOnly);
    // The server's output is put in last, so percent signs in it are not replaced; only its final
    // 2000 bytes are kept.
    why = QStringLiteral("minidlna was not ready in %1 ms (%2 of %3 entries): %4")
              .arg(kReadyMs)
              .arg(counted)
              .arg(items)
              .arg(QString::fromLocal8Bit(out.readAll().right(2000)));
    // A failed start leaves no server running behind the returned message.
    stop();
    return why;
}

int Minidlna::browseCount() const
{
    // The running total is also the next StartingIndex: 250 entries may come as 200, 50 and 0, and
    // the empty page ends the count.
    int total = 0;
    // The limit ends the loop even if a server never sends an empty page.
    for (int page = 0; page < 100; ++page) {
        const int n = browsePage(_options.host, _port, mediaFolderId(), total);
        // One failed page makes the whole count -1, so start() never compares a partial total.
        if (n < 0)
            return -1;
        if (n == 0)
            return total;
        total += n;
    }
    return total;
}

bool Minidlna::describes() const
{
    QProcess curl;
    curl.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), _options.netns,
                                      QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-o"),
                                      QStringLiteral("/dev/null"), QStringLiteral("-m"), QStringLiteral("2"),
                                      QStringLiteral("-w"), QStringLiteral("%{http_code}"), location()});
    // The body goes to /dev/null and -w prints the status code, so standard output is exactly
    // "200" on success. curl gives up after 2 s, well inside the 5 s allowed here.
    return curl.waitForFinished(5000) && curl.readAllStandardOutput() == "200";
}

} // namespace zelvo::test
