/*
 * Runs an Apache httpd as a child process for tests, with WebDAV folders, basic authentication and
 * TLS under a CA made on the spot. _start() fills a server folder in order: directories,
 * certificates, password file, configuration. It then hands the folder to the worker account and
 * launches the process, returning an empty string on success and else the reason. accessLog()
 * reads the request log back and waits for lines the workers write late, while trustCa() makes
 * this process accept the CA.
 */
#include "apache.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <memory>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::test {

namespace {

// Debian's place for Apache modules, as /usr/sbin/apache2 is for the program: the server starts
// only on systems laid out that way.
const QString kModules = QStringLiteral("/usr/lib/apache2/modules/");

// Runs a tool to its end; empty when it succeeded, else its output.
QString run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return program + QStringLiteral(" did not start");
    if (!input.isEmpty())
        process.write(input);
    // Ends the tool's input; one that reads standard input to its end would otherwise wait until
    // the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return {};
}

// Under root the workers run as this account, which must own the files.
const passwd *workerAccount()
{
    // Without root Apache cannot switch accounts: null leaves User and Group out of the
    // configuration and makes handOver() do nothing. A found account lies in static storage of
    // getpwnam(), so use it before the next lookup.
    if (geteuid() != 0)
        return nullptr;
    if (const passwd *account = getpwnam("www-data"))
        return account;
    return getpwnam("nobody");
}

} // namespace

ApacheServer::ApacheServer() = default;

ApacheServer::~ApacheServer()
{
    stop();
}

QUrl ApacheServer::httpBase() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_httpPort));
}

QUrl ApacheServer::httpsBase() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(_httpsPort));
}

QString ApacheServer::start(const QString &dir)
{
    return _start(dir, {});
}

QString ApacheServer::start(const QString &dir, const InNamespace &place)
{
    return _start(dir, place);
}

QString ApacheServer::_start(const QString &dir, const InNamespace &place)
{
    _netns = place.netns;
    _dir = dir;
    QDir(dir).mkpath(QStringLiteral("www/dav/small"));
    QDir(dir).mkpath(QStringLiteral("www/pub"));
    QDir(dir).mkpath(QStringLiteral("www/plain"));
    QDir(dir).mkpath(QStringLiteral("run"));
    QDir(dir).mkpath(QStringLiteral("locks"));

    const QString openssl = QStringLiteral("openssl");
    // -nodes leaves the keys without a passphrase, so neither the signing nor the server start
    // stops to ask for one.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The CA signs itself (-x509) and lasts two days. Verifiers accept it as an issuer because of
    // CA:TRUE and keyCertSign.
    QString error = run(openssl, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                                     + QStringList{QStringLiteral("-keyout"), dir + QStringLiteral("/ca.key"),
                                                   QStringLiteral("-out"), caFile(), QStringLiteral("-days"),
                                                   QStringLiteral("2"), QStringLiteral("-subj"),
                                                   QStringLiteral("/CN=Zelvo test CA"), QStringLiteral("-addext"),
                                                   QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                                   QStringLiteral("-addext"),
                                                   QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    if (!error.isEmpty())
        return error;
    // Without -x509 this yields a key and a signing request, which the CA turns into the
    // certificate two steps on.
    error = run(openssl, QStringList{QStringLiteral("req")} + ec
                             + QStringList{QStringLiteral("-keyout"), dir + QStringLiteral("/server.key"),
                                           QStringLiteral("-out"), dir + QStringLiteral("/server.csr"),
                                           QStringLiteral("-subj"), QStringLiteral("/CN=localhost")});
    if (!error.isEmpty())
        return error;
    writeWholeFile(dir + QStringLiteral("/server.ext"),
              "subjectAltName=DNS:localhost,IP:127.0.0.1"
                  + (place.address.isEmpty() ? QByteArray() : ",IP:" + place.address.toUtf8())
                  + (place.names.isEmpty() ? QByteArray() : ",DNS:" + place.names.join(QStringLiteral(",DNS:")).toUtf8())
                  + "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    // The extensions come from the file, not from the request, so the names have to be written
    // before this step.
    error = run(openssl, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                          dir + QStringLiteral("/server.csr"), QStringLiteral("-CA"), caFile(),
                          QStringLiteral("-CAkey"), dir + QStringLiteral("/ca.key"),
                          QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                          dir + QStringLiteral("/server.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                          QStringLiteral("-extfile"), dir + QStringLiteral("/server.ext")});
    if (!error.isEmpty())
        return error;
    // -c makes the file anew and -i takes the password from standard input, off the command line.
    // Cost 4 is the lowest bcrypt has, which keeps the check on each request quick.
    error = run(QStringLiteral("htpasswd"),
                {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("-B"), QStringLiteral("-C"),
                 QStringLiteral("4"), dir + QStringLiteral("/htpasswd"), user()},
                password().toUtf8());
    if (!error.isEmpty())
        return error;

    QString listen, hosts;
    QList<quint16> ports;
    if (_netns.isEmpty()) {
        _httpPort = ServerProcess::freePort();
        _httpsPort = ServerProcess::freePort();
        // Nothing holds the first port yet, so the same number can come up twice, and Apache
        // cannot listen on it for both.
        while (_httpsPort == _httpPort)
            _httpsPort = ServerProcess::freePort();
        if (!_httpPort || !_httpsPort)
            return QStringLiteral("no free port on 127.0.0.1");
        listen = QStringLiteral("Listen 127.0.0.1:%1\nListen 127.0.0.1:%2 https\n").arg(_httpPort).arg(_httpsPort);
        hosts = QStringLiteral("127.0.0.1:%1").arg(_httpsPort);
        ports = {_httpPort, _httpsPort};
    } else {
        // httpBase() and httpsBase() know just the first port of each kind, or 0 when the list is
        // empty.
        _httpPort = place.http.value(0);
        _httpsPort = place.https.value(0);
        for (quint16 port : place.http)
            listen += QStringLiteral("Listen %1\n").arg(port);
        // Ports 443 and 8443 give " *:443 *:8443", trimmed later into a single VirtualHost line.
        // Without an https port hosts stays empty and that block is left out.
        for (quint16 port : place.https) {
            listen += QStringLiteral("Listen %1 https\n").arg(port);
            hosts += QStringLiteral(" *:%1").arg(port);
        }
        ports = place.http + place.https;
    }

    const passwd *account = workerAccount();
    QString identity;
    if (account) {
        const group *g = getgrgid(account->pw_gid);
        identity = QStringLiteral("User %1\nGroup %2\n")
                       .arg(QString::fromLocal8Bit(account->pw_name),
                            g ? QString::fromLocal8Bit(g->gr_name) : QString::number(account->pw_gid));
    }
    // For "ssl" the line reads LoadModule ssl_module /usr/lib/apache2/modules/mod_ssl.so.
    QString modules;
    for (const char *module : {"mpm_event", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic",
                               "dav", "dav_fs", "ssl", "socache_shmcb", "mime"})
        modules += QStringLiteral("LoadModule %1_module %2mod_%1.so\n").arg(QLatin1String(module), kModules);

    // The arguments go in with one arg() call, so percent signs inside them are not taken for
    // placeholders, and %h or %>s of the log format stay as they are. Apache merges the Location
    // blocks in file order and a later Require replaces an earlier one, so the locked and readonly
    // rules have to follow /dav. Bodies over 1 MiB are refused under /dav/small. TypesConfig names
    // /dev/null because mod_mime would otherwise look for a types file under ServerRoot, where
    // none is made.
    const QString conf = QStringLiteral(R"conf(ServerRoot "%1"
%2%3ServerName 127.0.0.1
PidFile "%1/run/apache.pid"
DefaultRuntimeDir "%1/run"
Mutex file:%1/locks default
%4ErrorLog "%1/error.log"
LogLevel warn
LogFormat "%h %u %m \"%U\" %>s range=\"%{Range}i\" encoding=\"%{Accept-Encoding}i\"" zelvo
CustomLog "%1/access.log" zelvo
TypesConfig /dev/null
DocumentRoot "%1/www"
DavLockDB "%1/locks/DavLock"
KeepAlive On
# No cap on the requests of one kept-alive connection (the default closes it after 100).
MaxKeepAliveRequests 0
<Directory "%1/www">
  Options None
  AllowOverride None
  Require all %6
</Directory>
<Location /dav>
  Dav On
  AuthType Basic
  AuthName "zelvo test"
  AuthBasicProvider file
  AuthUserFile "%1/htpasswd"
  Require valid-user
</Location>
<Location /dav/small>
  LimitRequestBody 1048576
</Location>
<LocationMatch "^/dav/(.+/)?locked(/|$)">
  Require user someone-else
</LocationMatch>
<LocationMatch "^/dav/(.+/)?readonly(/|$)">
  <RequireAny>
    <RequireAll>
      Require method GET HEAD OPTIONS PROPFIND
      Require valid-user
    </RequireAll>
    Require user someone-else
  </RequireAny>
</LocationMatch>
<Location /pub>
  Dav On
</Location>
SSLSessionCache "shmcb:%1/run/ssl_cache(512000)"
%5)conf")
                             .arg(dir, modules, identity, listen,
                                  hosts.isEmpty() ? QString()
                                                  : QStringLiteral("<VirtualHost %1>\n"
                                                                   "  SSLEngine on\n"
                                                                   "  SSLCertificateFile \"%2/server.pem\"\n"
                                                                   "  SSLCertificateKeyFile \"%2/server.key\"\n"
                                                                   "</VirtualHost>\n")
                                                        .arg(hosts.trimmed(), dir),
                                  _rootDenied ? QStringLiteral("denied") : QStringLiteral("granted"));
    const QString confPath = dir + QStringLiteral("/httpd.conf");
    if (!writeWholeFile(confPath, conf.toUtf8()))
        return QStringLiteral("cannot write ") + confPath;
    // Comes after the configuration is written, so that the workers own it too, and before the
    // start, since they create the lock database in this folder.
    handOver();

    _process.setNetns(_netns);
    // With FOREGROUND httpd does not detach, so the child started here is the server itself and
    // stop() can reach it.
    const QString why = _process.start(QStringLiteral("/usr/sbin/apache2"),
                                       {QStringLiteral("-f"), confPath, QStringLiteral("-DFOREGROUND")}, ports,
                                       dir + QStringLiteral("/stderr.log"));
    if (why.isEmpty())
        return {};
    QFile errors(dir + QStringLiteral("/error.log"));
    errors.open(QIODevice::ReadOnly);
    return why + QString::fromLocal8Bit(errors.readAll());
}

void ApacheServer::stop()
{
    _process.stop();
}

void ApacheServer::handOver() const
{
    const passwd *account = workerAccount();
    if (!account || _dir.isEmpty())
        return;
    // The workers must be able to pass through the folders above it (a
    // temporary folder is private to its owner).
    QString above = QFileInfo(_dir).absolutePath();
    while (above.size() > 1) {
        struct stat info {};
        const QByteArray name = QFile::encodeName(above);
        // Touches only folders of this user that others cannot pass, and adds just the search bit:
        // 0700 becomes 0701, which can be passed through but not listed.
        if (::stat(name.constData(), &info) == 0 && info.st_uid == geteuid() && !(info.st_mode & S_IXOTH))
            ::chmod(name.constData(), (info.st_mode & 07777) | S_IXOTH);
        above = QFileInfo(above).absolutePath();
    }
    ::chown(QFile::encodeName(_dir).constData(), account->pw_uid, account->pw_gid);
    QDirIterator it(_dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // lchown() changes a link itself, so the target of one that points out of the folder keeps its
    // owner.
    while (it.hasNext())
        ::lchown(QFile::encodeName(it.next()).constData(), account->pw_uid, account->pw_gid);
}

QStringList ApacheServer::accessLog() const
{
    if (!_netns.isEmpty()) {
        // No mark is requested in a namespace: the log counts as complete once two reads 200 ms
        // apart agree, and after 20 rounds, about four seconds, it is taken as it stands.
        const auto read = [this] {
            QFile file(_dir + QStringLiteral("/access.log"));
            file.open(QIODevice::ReadOnly);
            return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        QStringList lines = read();
        for (int i = 0; i < 20; ++i) {
            QThread::msleep(200);
            const QStringList again = read();
            if (again == lines)
                break;
            lines = again;
        }
        return lines;
    }
    // Static, so the number grows across calls and servers. The search by contains() relies on
    // that: looking for mark 12 cannot hit the line of an earlier mark 1, while the reverse could.
    static int marks = 0;
    const QString mark = QStringLiteral("/pub/.log-mark-%1").arg(++marks);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _httpPort);
    if (socket.waitForConnected(5000)) {
        // /pub asks for no login, and the file need not exist, as a 404 is logged too. HTTP/1.0
        // without keep-alive has the server close the connection, which ends the loop below.
        socket.write("GET " + mark.toUtf8() + " HTTP/1.0\r\n\r\n");
        // Answered and closed by the server: then its line is on the way.
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            socket.readAll();
    }
    // Shared by both waits below, so a log that does not settle costs about five seconds in all,
    // and the lines read so far are returned.
    const QDeadlineTimer deadline(5000);
    const auto read = [this] {
        QFile file(_dir + QStringLiteral("/access.log"));
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   : QStringList();
    };
    QStringList lines;
    bool marked = false;
    do {
        lines = read();
        marked = std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.contains(mark); });
        if (!marked)
            QThread::msleep(5);
    } while (!marked && !deadline.hasExpired());
    // Each worker thread logs its own request after the answer has gone out,
    // so the mark's line can come before that of a request answered just
    // before it on another thread: the log is read until it holds still.
    QElapsedTimer still;
    still.start();
    // Skipped when the mark was not seen. The log only grows, so comparing line counts is enough;
    // each new line starts the 100 ms afresh.
    while (marked && still.elapsed() < 100 && !deadline.hasExpired()) {
        QThread::msleep(20);
        const QStringList again = read();
        if (again.size() != lines.size()) {
            lines = again;
            still.restart();
        }
    }
    // Marks of earlier calls are still in the file, so the common prefix is matched and not just
    // this call's mark.
    lines.removeIf([](const QString &line) { return line.contains(QStringLiteral("/pub/.log-mark-")); });
    return lines;
}

// Adds to the process-wide default and keeps the certificates already in it. Call it before
// connections are set up, since a configuration copied earlier does not change.
void ApacheServer::trustCa(const QString &caFile)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(caFile));
    QSslConfiguration::setDefaultConfiguration(config);
}

} // namespace zelvo::test
