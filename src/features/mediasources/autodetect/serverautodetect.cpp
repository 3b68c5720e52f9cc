/*
 * Finds out how a media server can really be reached and returns the connection with the gaps
 * filled in. run() takes apart a pasted URL, then hands over to the branch for the type: WebDAV
 * tries a list of candidate URLs, SMB a share or the server's share list, FTP one or two ports.
 * The first combination that works becomes the result; otherwise the separate failures are
 * condensed into one. SMB and FTP network steps run under limited(), which closes their client on
 * a time-out, and a probe set in the settings takes the place of the network step.
 */
#include "features/mediasources/autodetect/serverautodetect.h"

#include "features/mediasources/mediasourceservice.h"
#include "homenet/ftp/ftpclient.h"
#include "homenet/ftp/ftpexception.h"
#include "homenet/net/tcpconnect.h"
#include "core/waker.h"
#include "homenet/relay/authproxy.h"
#include "homenet/smb/smbclient.h"

#include <cerrno>
#include <memory>
#include <vector>

namespace zelvo {

namespace {

using std::chrono::milliseconds;

// Shared by the waiter and the work through a shared_ptr, because after a time-out the work can
// still be running when limited() has already thrown.
struct Race {
    std::shared_ptr<void> keep; // what the work runs on, until it ends
    bool done = false;
    std::exception_ptr error;
    Waker waker;
};

// Records the outcome in the race and lets no exception out, since after a time-out nobody awaits
// this task any more. Both parameters are taken by value so that they live in the coroutine's own
// frame.
QCoro::Task<void> runInto(QCoro::Task<void> work, std::shared_ptr<Race> race)
{
    try {
        co_await work;
    } catch (...) {
        race->error = std::current_exception();
    }
    // Set before the wake, so that a waiter that resumes at once already sees the work as done.
    race->done = true;
    // After a time-out this can be the last reference to the client, which is then destroyed here
    // and not while the work still uses it.
    race->keep.reset();
    race->waker.wake();
}

// Waits for `work` at most `limit`; then `abandon` (which must make the work
// end soon, e.g. by closing its client) and a time-out SocketError. `keep`
// (the client the work runs on) lives until the work has ended.
QCoro::Task<void> limited(QCoro::Task<void> work, milliseconds limit, std::function<void()> abandon,
                          std::shared_ptr<void> keep = nullptr)
{
    auto race = std::make_shared<Race>();
    race->keep = std::move(keep);
    // A QCoro task starts running when it is called, so the work may already be done on return;
    // the wait is then skipped. Dropping `running` on a time-out does not cancel the coroutine,
    // which is why abandon() has to end it.
    QCoro::Task<void> running = runInto(std::move(work), race);
    if (!race->done)
        co_await race->waker.wait(limit);
    // The flag decides, not the way the wait ended: work that finished just as the limit ran out
    // still counts as done.
    if (!race->done) {
        abandon();
        throw SocketError(ETIMEDOUT, QStringLiteral("timed out"));
    }
    // Passes the work's own exception on unchanged, so callers can catch by type as if they had
    // awaited the work directly.
    if (race->error)
        std::rethrow_exception(race->error);
}

// A URL with a host needs an absolute path, so a folder typed as "dav" becomes "/dav".
QString joinedPath(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
}

QUrl candidateUri(const QString &scheme, const QString &host, int port, const QString &path)
{
    QUrl uri;
    uri.setScheme(scheme);
    uri.setHost(host);
    uri.setPort(port);
    // The path is plain text here, not percent-encoded: "/my files" gets encoded once, and a "%"
    // in a folder name stays a literal character.
    uri.setPath(joinedPath(path), QUrl::DecodedMode);
    return uri;
}

// Sorts a caught error: a SocketError, which includes the time-out thrown by limited(), means
// unreachable, and the rest becomes `other`. `error` must not be null, as it is rethrown to learn
// its type.
AutodetectFailure socketOr(const std::exception_ptr &error, AutodetectFailure other)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocketError &) {
        return AutodetectFailure::unreachable;
    } catch (...) {
    }
    return other;
}

} // namespace

QString printedName(AutodetectFailure failure)
{
    // Indexed by the enum's value, so the order must match AutodetectFailure, and a new enumerator
    // needs its name added at the same place.
    static const char *const names[] = {"unreachable", "badLogin", "notFound", "noShares", "chooseShare"};
    return QStringLiteral("AutodetectFailure.") + QLatin1String(names[int(failure)]);
}

ServerAutodetect::ServerAutodetect()
    : ServerAutodetect(Settings())
{
}

ServerAutodetect::ServerAutodetect(Settings settings)
    : _settings(std::move(settings))
{
}

// Each branch works on the connection after fromTypedUrl(), so host, port and folder are already
// separate there.
QCoro::Task<AutodetectResult> ServerAutodetect::run(MediaConnection connection, Password password)
{
    connection = fromTypedUrl(connection);
    switch (connection.type) {
    case MediaSourceType::dlna:
        // DLNA is accepted as it stands, without contacting the server.
        co_return AutodetectResult {connection, std::nullopt, {}};
    case MediaSourceType::webdav: {
        AutodetectResult result = co_await _webdav(connection, password);
        co_return result;
    }
    case MediaSourceType::smb: {
        AutodetectResult result = co_await _smb(connection, password);
        co_return result;
    }
    case MediaSourceType::ftp:
        break;
    }
    AutodetectResult result = co_await _ftp(connection, password);
    co_return result;
}

MediaConnection ServerAutodetect::fromTypedUrl(const MediaConnection &connection)
{
    const QString typed = connection.host.trimmed();
    if (!typed.contains(QLatin1String("://")))
        return connection;
    const QUrl uri(typed);
    if (!uri.isValid() || uri.host().isEmpty())
        return connection;
    const bool https = uri.scheme().toLower() == QLatin1String("https");
    MediaConnection copy = connection;
    copy.host = uri.host();
    // A port in the URL wins, then 443 for https, then the type's default. The port the connection
    // held before is replaced in each case.
    copy.port = uri.port() != -1 ? uri.port() : https ? 443 : defaultPort(connection.type);
    copy.secure = https;
    // A bare "/" or no path says nothing about the folder, so a basePath that was already set is
    // kept. path() returns decoded text, which is what candidateUri() expects.
    const QString path = uri.path();
    if (!path.isEmpty() && path != QLatin1String("/"))
        copy.basePath = path;
    return copy;
}

// The order matters: _webdav() settles on the first candidate that works, so the likeliest
// addresses come first.
QCoro::Task<QList<QUrl>> ServerAutodetect::webdavCandidates(MediaConnection connection)
{
    QList<QUrl> candidates;
    const auto add = [&](const QUrl &uri) {
        if (!candidates.contains(uri))
            candidates.append(uri);
    };
    static const QStringList paths {"/", "/webdav/", "/dav/", "/remote.php/webdav/"};
    const QString folder = connection.basePath.value_or(QString()).trimmed();
    // A plain host on port 80 without a folder is no specific address; the port table below covers
    // it, with https on 443 ahead of it. Port 8080 without a folder does enter here: its four URLs
    // come first, and the table's 8080 row then adds nothing new.
    if (!folder.isEmpty() || connection.port != 80 || connection.secure) {
        // Port 443 means https even when the secure flag is off.
        const bool https = connection.secure || connection.port == 443;
        const QString scheme = https ? QStringLiteral("https") : QStringLiteral("http");
        // Only the address typed: its port with the usual folders.
        for (const QString &path : folder.isEmpty() ? paths : QStringList {folder})
            add(candidateUri(scheme, connection.host, connection.port, path));
    }
    // The outside address is an extra: if the lookup throws a std::exception or takes too long,
    // the search goes on without it.
    if (MediaSourceService::canHaveOutside(connection.host)) {
        try {
            OutsideLookup lookup = _settings.outside;
            if (!lookup) {
                lookup = [](QString host) { return MediaSourceService::instance().findOutside(std::move(host)); };
            }
            // Owned jointly with the lookup, which may still write its answer after the time limit
            // has ended this step.
            auto found = std::make_shared<std::optional<RemoteOffer>>();
            const auto look = [](OutsideLookup lookup, QString host,
                                 std::shared_ptr<std::optional<RemoteOffer>> into) -> QCoro::Task<void> {
                *into = co_await lookup(std::move(host));
            };
            // There is no client to close here, so abandon does nothing and a late lookup simply
            // runs on.
            co_await limited(look(lookup, connection.host, found), milliseconds(8000), [] {});
            if (*found)
                add(QUrl((*found)->url));
        } catch (const std::exception &) {
        }
    }
    // Five ports with four folders each make 20 URLs; with four typed ones and one outside address
    // that gives the maximum of 25.
    static const QList<std::pair<const char *, int>> ports {
        {"https", 443}, {"http", 80}, {"http", 5005}, {"https", 5006}, {"http", 8080}};
    for (const auto &[scheme, port] : ports) {
        for (const QString &path : paths)
            add(candidateUri(QLatin1String(scheme), connection.host, port, path));
    }
    co_return candidates;
}

// Splits the candidate into a base without a path and the decoded path, the form that both the
// probe and the client take. A null user and password ask without a sign-in.
QCoro::Task<WebdavCheck> ServerAutodetect::_checkWebdav(QUrl candidate, Password user, Password password)
{
    QUrl base = candidate;
    base.setPath(QString());
    const QString path = candidate.path(QUrl::FullyDecoded).isEmpty() ? QStringLiteral("/")
                                                                        : candidate.path(QUrl::FullyDecoded);
    if (_settings.webdavProbe) {
        const WebdavCheck answer = co_await _settings.webdavProbe(base, path, user, password);
        co_return answer;
    }
    WebdavClient client(base, WebdavOptions {_settings.client, user, password});
    // The time limit is handed to check() itself, so this step does not go through limited().
    const WebdavCheck answer = co_await client.check(path, int(_settings.timeout.count()));
    client.close();
    co_return answer;
}

// Works in two rounds: all candidates without a sign-in, then, if there is a user name, the
// promising ones again one by one with it. answers[i] belongs to candidates[i] throughout.
QCoro::Task<AutodetectResult> ServerAutodetect::_webdav(MediaConnection connection, Password password)
{
    const QList<QUrl> candidates = co_await webdavCandidates(connection);
    // Everyone is first asked without a sign-in, all at once.
    std::vector<QCoro::Task<WebdavCheck>> checks;
    // Each check starts as soon as its task is created, so they all run side by side; the total
    // wait is about that of the slowest, not the sum.
    for (const QUrl &candidate : candidates)
        checks.push_back(_checkWebdav(candidate, std::nullopt, std::nullopt));
    QList<WebdavCheck> answers;
    // Awaited in list order, whichever finishes first, to keep the answers lined up with the
    // candidates.
    for (QCoro::Task<WebdavCheck> &check : checks) {
        const WebdavCheck answer = co_await check;
        answers.append(answer);
    }
    // Turns the winning URL back into connection fields. The default port matters for an outside
    // address that names none.
    const auto found = [&](const QUrl &uri) {
        MediaConnection copy = connection;
        copy.host = uri.host();
        copy.port = uri.port(uri.scheme() == QLatin1String("https") ? 443 : 80);
        copy.secure = uri.scheme() == QLatin1String("https");
        copy.basePath = uri.path().isEmpty() ? QStringLiteral("/") : uri.path();
        return AutodetectResult {copy, std::nullopt, {}};
    };

    const QString user = connection.username.value_or(QString());
    if (!user.isEmpty()) {
        // The password goes to one candidate at a time, only to those that
        // showed they are WebDAV (a listing or a sign-in challenge), and
        // stops at the first refusal. A 403 refuses whoever asks: it is no
        // verdict on the password, and the search goes on.
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            if (answers[i] != WebdavCheck::ok && answers[i] != WebdavCheck::badLogin)
                continue;
            // Over plain http the password goes only to a local host. A skipped candidate keeps
            // its first answer, so one that asked for a sign-in still counts as badLogin in the
            // summary below.
            if (candidates[i].scheme() != QLatin1String("https")) {
                const bool local = co_await AuthProxy::isLocalHost(candidates[i].host());
                if (!local)
                    continue;
            }
            const WebdavCheck signedIn = co_await _checkWebdav(candidates[i], user, password);
            if (signedIn == WebdavCheck::ok)
                co_return found(candidates[i]);
            if (signedIn == WebdavCheck::badLogin)
                co_return AutodetectResult {std::nullopt, AutodetectFailure::badLogin, {}};
            // The signed-in answer replaces the first one for the summary: a server that first
            // asked for a sign-in and then answered forbidden leads to notFound, not badLogin.
            answers[i] = signedIn;
        }
    } else {
        // Without a user name the first round is enough, and the earliest candidate that gave a
        // listing wins.
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            if (answers[i] == WebdavCheck::ok)
                co_return found(candidates[i]);
        }
    }
    // The most telling answer wins over the whole list: one badLogin outranks any number of
    // notWebdav or forbidden, and those outrank silence. Nine unreachable candidates and one
    // notWebdav give notFound.
    AutodetectFailure failure = AutodetectFailure::unreachable;
    if (answers.contains(WebdavCheck::badLogin))
        failure = AutodetectFailure::badLogin;
    else if (answers.contains(WebdavCheck::notWebdav) || answers.contains(WebdavCheck::forbidden))
        failure = AutodetectFailure::notFound;
    co_return AutodetectResult {std::nullopt, failure, {}};
}

// Sorts an SMB error by its text: the exception's code if it is an SmbException, otherwise what().
// Text that matches nothing counts as notFound, which lets _smb() go on to the share list.
AutodetectFailure ServerAutodetect::smbFailure(const std::exception &error)
{
    QString message = QString::fromUtf8(error.what());
    if (const auto *smb = dynamic_cast<const smb::SmbException *>(&error))
        message = smb->code();
    // The codes below are written in lower case, so "C000006D" has to be lowered to match. They
    // are searched for inside the text, while the transport words further down must be the whole
    // text.
    message = message.toLower();
    for (const char *code : {"c000006d", "c0000022", "c0000072", "c0000071"}) {
        if (message.contains(QLatin1String(code)))
            return AutodetectFailure::badLogin;
    }
    if (message.contains(QLatin1String("c00000cc")))
        return AutodetectFailure::notFound;
    if (message == QLatin1String("timeout") || message == QLatin1String("socket") || message == QLatin1String("closed"))
        return AutodetectFailure::unreachable;
    return AutodetectFailure::notFound;
}

// Returns null for success. Connecting tests the address, sign-in and share; listing the base
// folder then tests that the folder can be read.
QCoro::Task<std::optional<AutodetectFailure>> ServerAutodetect::_checkSmb(MediaConnection connection,
                                                                         Password password)
{
    if (_settings.smbProbe) {
        const std::optional<AutodetectFailure> answer = co_await _settings.smbProbe(connection, password);
        co_return answer;
    }
    std::shared_ptr<smb::SmbClient> client = MediaSourceService::_smb(connection, password);
    smb::SmbClient *raw = client.get();
    std::optional<AutodetectFailure> failure;
    try {
        // The raw pointer is enough for the closing lambda, because `client` here and `keep` in
        // the race both hold the client. Connecting and listing each get the full limit, so with
        // the default 6 s the check may take about 12 s.
        co_await limited(client->connect(), _settings.timeout, [raw] { raw->close(); }, client);
        // Captures nothing and takes its arguments by value: the coroutine can outlive this scope
        // after a time-out, and captures would be gone with the lambda.
        const auto listing = [](smb::SmbClient *c, QString folder) -> QCoro::Task<void> { co_await c->list(folder); };
        co_await limited(listing(raw, connection.basePath.value_or(QString()).trimmed()), _settings.timeout,
                         [raw] { raw->close(); }, client);
    } catch (const SocketError &) {
        failure = AutodetectFailure::unreachable;
    } catch (const smb::SmbException &error) {
        failure = smbFailure(error);
    } catch (...) {
        failure = AutodetectFailure::notFound;
    }
    // Reached on success and failure alike; after a time-out it follows the close() that abandon
    // already made.
    client->close();
    co_return failure;
}

// Asks the server for its share names. Unlike _checkSmb() it throws on failure, and _smb() turns
// the exception into a result.
QCoro::Task<QStringList> ServerAutodetect::_listShares(MediaConnection connection, Password password)
{
    if (_settings.smbShares) {
        const QStringList shares = co_await _settings.smbShares(connection.host, connection.port, connection.username,
                                                                password, connection.domain);
        co_return shares;
    }
    // IPC$ is the share through which SMB servers answer management requests such as listing
    // shares, so no real share has to be known yet.
    connection.share = QStringLiteral("IPC$");
    std::shared_ptr<smb::SmbClient> client = MediaSourceService::_smb(connection, password);
    smb::SmbClient *raw = client.get();
    // Shared with the listing coroutine, which may still write to it after a time-out.
    auto shares = std::make_shared<QStringList>();
    std::exception_ptr failure;
    try {
        co_await limited(client->connect(), _settings.timeout, [raw] { raw->close(); }, client);
        const auto listing = [](smb::SmbClient *c, std::shared_ptr<QStringList> into) -> QCoro::Task<void> {
            *into = co_await c->listShares();
        };
        co_await limited(listing(raw, shares), _settings.timeout, [raw] { raw->close(); }, client);
    } catch (...) {
        // Held back so that the client is closed before the error goes on to the caller.
        failure = std::current_exception();
    }
    client->close();
    if (failure)
        std::rethrow_exception(failure);
    co_return *shares;
}

// Tries the typed share first. If that is notFound, the server's own list is consulted, so a
// mistyped share still succeeds when the server has exactly one share that passes the check.
QCoro::Task<AutodetectResult> ServerAutodetect::_smb(MediaConnection connection, Password password)
{
    const QString typed = connection.share.value_or(QString()).trimmed();
    if (!typed.isEmpty()) {
        MediaConnection withShare = connection;
        withShare.share = typed;
        const std::optional<AutodetectFailure> failure = co_await _checkSmb(withShare, password);
        if (!failure)
            co_return AutodetectResult {withShare, std::nullopt, {}};
        // Another failure, such as a refused sign-in or no answer, would meet the share list too,
        // so it is final.
        if (*failure != AutodetectFailure::notFound)
            co_return AutodetectResult {std::nullopt, failure, {}};
    }
    QStringList shares;
    try {
        shares = co_await _listShares(connection, password);
    } catch (const SocketError &) {
        co_return AutodetectResult {std::nullopt, AutodetectFailure::unreachable, {}};
    } catch (const smb::SmbException &error) {
        co_return AutodetectResult {std::nullopt, smbFailure(error), {}};
    } catch (...) {
        co_return AutodetectResult {std::nullopt, AutodetectFailure::notFound, {}};
    }
    if (shares.isEmpty())
        co_return AutodetectResult {std::nullopt, AutodetectFailure::noShares, {}};
    // The choice is left to the user, with the names in the result; no share is opened here.
    if (shares.size() > 1)
        co_return AutodetectResult {std::nullopt, AutodetectFailure::chooseShare, shares};
    // A single share is taken without asking, but must pass the same check as a typed one, base
    // folder included.
    MediaConnection only = connection;
    only.share = shares.first();
    const std::optional<AutodetectFailure> failure = co_await _checkSmb(only, password);
    if (failure)
        co_return AutodetectResult {std::nullopt, failure, {}};
    co_return AutodetectResult {only, std::nullopt, {}};
}

// Returns null for success. It signs in first and then lists the folder, so a wrong folder can be
// told from a wrong password.
QCoro::Task<std::optional<AutodetectFailure>> ServerAutodetect::_checkFtp(QString host, int port, Password user,
                                                                         Password password, QString folder)
{
    if (_settings.ftpProbe) {
        const std::optional<AutodetectFailure> answer = co_await _settings.ftpProbe(host, port, user, password, folder);
        co_return answer;
    }
    const QString name = user.value_or(QString()).isEmpty() ? QStringLiteral("anonymous") : *user;
    auto client = std::make_shared<FtpClient>(
        FtpClient::Settings {host, port, name, password.value_or(QStringLiteral("anonymous@"))});
    FtpClient *raw = client.get();
    std::optional<AutodetectFailure> failure;
    try {
        // Connecting gets three times the usual limit, 18 s by default, while the listing below
        // gets it once.
        co_await limited(client->connect(), _settings.timeout * 3, [raw] { raw->close(); }, client);
    } catch (const FtpException &error) {
        // Only errors while connecting are searched for a refused sign-in. Once connected, an FTP
        // error from the listing is about the folder and becomes notFound.
        const QString code = error.code();
        failure = code.contains(QLatin1String(" 530")) || code.contains(QLatin1String("unexpected 5"))
            ? AutodetectFailure::badLogin
            : AutodetectFailure::notFound;
    } catch (...) {
        failure = socketOr(std::current_exception(), AutodetectFailure::notFound);
    }
    if (!failure) {
        try {
            const auto listing = [](FtpClient *c, QString path) -> QCoro::Task<void> { co_await c->list(path); };
            co_await limited(listing(raw, folder), _settings.timeout, [raw] { raw->close(); }, client);
        } catch (...) {
            failure = socketOr(std::current_exception(), AutodetectFailure::notFound);
        }
    }
    client->close();
    co_return failure;
}

// Tries the given port, then 21 if that is a different one: 2121 gives {2121, 21}, and 21 is tried
// once.
QCoro::Task<AutodetectResult> ServerAutodetect::_ftp(MediaConnection connection, Password password)
{
    const QString trimmed = connection.basePath.value_or(QString()).trimmed();
    const QString folder = trimmed.isEmpty() ? QStringLiteral("/") : trimmed;
    QList<int> ports {connection.port};
    if (connection.port != 21)
        ports.append(21);
    std::optional<AutodetectFailure> first;
    bool refused = false;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        const std::optional<AutodetectFailure> failure =
            co_await _checkFtp(connection.host, ports[i], connection.username, password, folder);
        if (!failure) {
            MediaConnection found = connection;
            found.port = ports[i];
            // The folder that was really listed is stored, so an empty base folder comes back as
            // "/".
            found.basePath = folder;
            co_return AutodetectResult {found, std::nullopt, {}};
        }
        // The given port's failure is the one reported, unless port 21 refuses the sign-in, which
        // shows that an FTP server is there. Unreachable on 2121 and badLogin on 21 give badLogin;
        // unreachable and then notFound give unreachable.
        if (!first)
            first = failure;
        else if (*failure == AutodetectFailure::badLogin)
            refused = true;
    }
    co_return AutodetectResult {std::nullopt,
                                refused ? AutodetectFailure::badLogin : first.value_or(AutodetectFailure::unreachable),
                                {}};
}

} // namespace zelvo
