// zelvo-tool media-list / media-get / media-play-url: a folder of a saved
// home-network server as the facade lists it, one of its files downloaded,
// and the URL the player would be handed for one.
#include "tools/zelvo-tool/linewriter.h"
#include "tools/zelvo-tool/medialist.h"

#include "core/errors.h"
#include "features/mediasources/mediasourceservice.h"
#include "homenet/dlna/dlnaclient.h"
#include "homenet/ftp/ftpexception.h"
#include "homenet/net/tcpconnect.h"
#include "homenet/relay/authproxy.h"
#include "homenet/smb/smbwire.h"
#include "homenet/webdav/webdavclient.h"

#include <QCborValue>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace zelvo::tool {

namespace {

// The password comes from the environment, never from the command line,
// where every user of the machine could read it.
constexpr const char *kPasswordVariable = "ZELVO_MEDIA_PASSWORD";

// Loads a saved server from a JSON file. On failure it returns none and puts the reason in *why,
// so why must not be null; on success *why is left untouched.
std::optional<MediaConnection> readConnection(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read ") + path;
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Text that fails to parse gives a null document, which is no object either, so this one test
    // covers both cases.
    if (!document.isObject()) {
        *why = QStringLiteral("not a saved server: ") + path;
        return std::nullopt;
    }
    std::optional<MediaConnection> connection =
        MediaConnection::fromJson(QCborValue::fromJsonValue(document.object()).toMap());
    if (!connection)
        *why = QStringLiteral("not a saved server: ") + path;
    return connection;
}

// An unset variable gives none, while one set to an empty value gives an empty password; the two
// reach the service as different values.
std::optional<QString> password()
{
    if (!qEnvironmentVariableIsSet(kPasswordVariable))
        return std::nullopt;
    return qEnvironmentVariable(kPasswordVariable);
}

// The code a failure is printed with.
QString codeOf(const std::exception_ptr &error)
{
    // Rethrowing brings back the type behind the exception_ptr. The first matching handler wins,
    // so the std::exception handler has to stay after the specific ones, or it would take those
    // that derive from it and print what() instead of their code.
    try {
        std::rethrow_exception(error);
    } catch (const MediaSourceException &e) {
        return e.code();
    } catch (const WebdavException &e) {
        return e.code();
    } catch (const smb::SmbException &e) {
        return e.code();
    } catch (const FtpException &e) {
        return e.code();
    } catch (const DlnaException &e) {
        return e.code();
    } catch (const FileActionException &e) {
        return wireName(e.failure());
    } catch (const SocketError &) {
        return QStringLiteral("unreachable");
    } catch (const NetworkError &e) {
        // A network error counts as unreachable only if the service classes it so; otherwise its
        // own text is printed.
        if (MediaSourceService::fileActionFailureOf(error) == FileActionFailure::unreachable)
            return QStringLiteral("unreachable");
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

int failWith(const std::exception_ptr &error)
{
    LineWriter err(stderr);
    err.field("error").tab().field(codeOf(error)).endLine();
    err.finish();
    return 1;
}

int usage(const char *text)
{
    std::fprintf(stderr, "usage: zelvo-tool %s\n", text);
    return 2;
}

// Waits for a task and returns its value or its exception, never both, so a caller that finds no
// exception can dereference the value. Keeping the exception as a pointer lets codeOf still see
// its real type.
template <typename T>
QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> settled(QCoro::Task<T> task)
{
    std::pair<std::optional<T>, std::exception_ptr> result;
    try {
        result.first = co_await task;
    } catch (...) {
        result.second = std::current_exception();
    }
    co_return result;
}

// The entry as the facade lists it: from its parent folder, or for DLNA
// (whose ids say nothing of their parents) breadth first from the root,
// listing at most 64 containers.
QCoro::Task<MediaEntry> findEntry(MediaConnection connection, QString entryId, std::optional<QString> secret)
{
    MediaSourceService &service = MediaSourceService::instance();
    QStringList folders;
    if (connection.type == MediaSourceType::dlna)
        folders.append(QStringLiteral("0"));
    else
        folders.append(MediaSourceService::parentId(entryId));
    // Taking from the front and adding at the back gives the breadth-first order: with containers
    // A and B in the root and C in A, the listings run 0, A, B, C. Other server types never add a
    // folder, so they make one request. The limit also ends the walk if DLNA containers list each
    // other in a circle.
    for (int listed = 0; !folders.isEmpty() && listed < 64; ++listed) {
        const QList<MediaEntry> entries = co_await service.browse(connection, folders.takeFirst(), secret);
        for (const MediaEntry &candidate : entries) {
            if (candidate.id == entryId)
                co_return candidate;
            if (candidate.isDir && connection.type == MediaSourceType::dlna)
                folders.append(candidate.id);
        }
    }
    // codeOf passes this on as the text "not found".
    throw std::runtime_error("not found");
}

// The parameters are values, not references, so that the coroutine owns them while it is
// suspended. The result is the last byte count given to the progress callback, or 0 if it was
// never called.
QCoro::Task<qint64> download(MediaConnection connection, QString entryId, QString outFile,
                             std::optional<QString> secret)
{
    const MediaEntry entry = co_await findEntry(connection, entryId, secret);
    qint64 written = 0;
    co_await MediaSourceService::instance().downloadTo(
        connection, entry, outFile, [] { return false; },
        [&written](qint64 received, std::optional<qint64>) { written = received; }, secret);
    co_return written;
}

// The entry is looked up first because playbackFor takes the listed entry, not just its id.
QCoro::Task<Playback> playback(MediaConnection connection, QString entryId, std::optional<QString> secret)
{
    const MediaEntry entry = co_await findEntry(connection, entryId, secret);
    const Playback answer = co_await MediaSourceService::instance().playbackFor(connection, entry, secret);
    co_return answer;
}

} // namespace

// Wrong arguments or an unusable connection file exit with 2, a failed request or write with 1.
int runMediaList(const QStringList &args)
{
    if (args.size() != 2)
        return usage("media-list CONNECTION_FILE FOLDER");
    QString why;
    const std::optional<MediaConnection> connection = readConnection(args[0], &why);
    if (!connection) {
        std::fprintf(stderr, "media-list: %s\n", qPrintable(why));
        return 2;
    }
    // An empty FOLDER argument is passed on as no folder at all.
    const std::optional<QString> folder = args[1].isEmpty() ? std::nullopt : std::optional<QString>(args[1]);
    auto [entries, failure] = QCoro::waitFor(
        settled(MediaSourceService::instance().browse(*connection, folder, password())));
    if (failure)
        return failWith(failure);
    LineWriter out(stdout);
    for (const MediaEntry &entry : *entries) {
        out.field(entry.isDir ? "folder" : "file").tab().field(entry.name).tab().field(entry.id).tab();
        // The tab before it is already written, so an entry of unknown size still has four fields,
        // the last one empty.
        if (entry.size)
            out.number(*entry.size);
        out.endLine();
    }
    return out.finish() ? 0 : 1;
}

int runMediaGet(const QStringList &args)
{
    if (args.size() != 3)
        return usage("media-get CONNECTION_FILE ENTRY_ID OUTFILE");
    QString why;
    const std::optional<MediaConnection> connection = readConnection(args[0], &why);
    if (!connection) {
        std::fprintf(stderr, "media-get: %s\n", qPrintable(why));
        return 2;
    }
    // Starts before the lookup, so the printed ms covers finding the entry as well as the
    // download.
    QElapsedTimer timer;
    timer.start();
    auto [bytes, failure] = QCoro::waitFor(settled(download(*connection, args[1], args[2], password())));
    if (failure)
        return failWith(failure);
    LineWriter out(stdout);
    out.field("bytes").tab().number(*bytes).endLine();
    out.field("ms").tab().number(timer.elapsed()).endLine();
    return out.finish() ? 0 : 1;
}

int runMediaPlayUrl(const QStringList &args)
{
    if (args.size() != 2)
        return usage("media-play-url CONNECTION_FILE ENTRY_ID");
    QString why;
    const std::optional<MediaConnection> connection = readConnection(args[0], &why);
    if (!connection) {
        std::fprintf(stderr, "media-play-url: %s\n", qPrintable(why));
        return 2;
    }
    auto [answer, failure] = QCoro::waitFor(settled(playback(*connection, args[1], password())));
    if (failure)
        return failWith(failure);
    LineWriter out(stdout);
    if (answer->needsDownload)
        out.field("download-first").endLine();
    else
        out.field("url").tab().field(*answer->url).endLine();
    // The URL has to be out before the wait below, because its reader needs it while this process
    // is still serving.
    if (!out.finish())
        return 1;
    std::fflush(stdout);
    if (!answer->url || !AuthProxy::shared().isRelayUrl(*answer->url))
        return 0;
    // The relay lives in this process: it serves until standard input ends.
    QEventLoop loop;
    // A blocking read on descriptor 0 would hold up this thread's event loop, so a notifier
    // reports when input can be read.
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buffer[4096];
        // What is read is thrown away; 0 at the end of input, or a negative result on an error,
        // ends the loop and with it the command.
        if (::read(0, buffer, sizeof buffer) <= 0)
            loop.quit();
    });
    loop.exec();
    return 0;
}

} // namespace zelvo::tool
