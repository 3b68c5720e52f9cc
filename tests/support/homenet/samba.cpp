/*
 * Sets up and runs a complete smbd whose accounts, password database and state all live in the
 * work folder. start() checks what it needs, then lays out folders, account files and smb.conf,
 * adds the user with smbpasswd and only then launches smbd. Both programs get the same nss_wrapper
 * environment, so they see the same private accounts. stop() ends smbd and then the helpers found
 * through their PID files; the destructor calls it too.
 */
#include "support/homenet/samba.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace zelvo::test {

namespace {

// These ids go into both the passwd and the group file, where they have to match.
constexpr int sambaUid = 4242;
constexpr int sambaGid = 4242;

QString sambaLibrary(const QString &name)
{
    // The first folder that holds the library wins; an empty result is how start() learns that it
    // is not installed.
    for (const QString &dir : {QStringLiteral("/usr/lib/x86_64-linux-gnu"), QStringLiteral("/usr/lib/aarch64-linux-gnu"),
                               QStringLiteral("/usr/lib64"), QStringLiteral("/usr/lib")}) {
        if (QFile::exists(dir + QLatin1Char('/') + name))
            return dir + QLatin1Char('/') + name;
    }
    return {};
}

bool writeText(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    return true;
}

// Alive and not a zombie waiting for a parent that never reaps it.
bool processAlive(pid_t pid)
{
    // Signal 0 delivers nothing and only tests whether the process can be signalled. Zero and
    // negative values are turned away first, since kill() takes them as process groups.
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // When in doubt the process counts as alive, so the caller goes on to wait for it and kill it.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The line looks like "4711 (smbd) Z 1 ...". The name in parentheses may itself hold spaces or
    // a ")", so the state letter is looked for two places after the last ")".
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
}

} // namespace

Samba::Samba(QString workDir, Options options)
    : _workDir(std::move(workDir))
    , _options(std::move(options))
{
}

Samba::~Samba() { stop(); }

QString Samba::shareDir(const QString &share) const { return _workDir + QStringLiteral("/shares/") + share; }

QStringList Samba::_wrapperEnvironment() const
{
    // The NAME=value form fits both uses: as arguments of env in start() and as a QProcess
    // environment in _addUser().
    return {QStringLiteral("LD_PRELOAD=") + sambaLibrary(QStringLiteral("libnss_wrapper.so")),
            QStringLiteral("NSS_WRAPPER_PASSWD=") + _workDir + QStringLiteral("/passwd"),
            QStringLiteral("NSS_WRAPPER_GROUP=") + _workDir + QStringLiteral("/group")};
}

QString Samba::start()
{
    const QStringList sbin = {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    // With folders given, findExecutable() looks only there and not on PATH.
    const QString smbd = QStandardPaths::findExecutable(QStringLiteral("smbd"), sbin);
    if (smbd.isEmpty())
        return QStringLiteral("smbd is not installed (scripts/setup installs it)");
    if (sambaLibrary(QStringLiteral("libnss_wrapper.so")).isEmpty())
        return QStringLiteral("nss_wrapper is not installed (scripts/setup installs it)");
    if (::geteuid() != 0)
        return QStringLiteral("smbd needs root to serve its users");

    for (const char *dir : {"private", "lock", "state", "cache", "pid", "ncalrpc", "shares/media", "shares/ro",
                            "shares/public"})
        QDir().mkpath(_workDir + QLatin1Char('/') + QLatin1String(dir));
    // The served users read (and in "media" write) as themselves: they must
    // pass through the work folder and the folder that holds it (a
    // temporary folder is open to its owner only).
    const QFileDevice::Permissions traversable(0x7755);
    // Qt's permission flags take one hex digit each for owner, current user, group and others, so
    // 0x7755 is what chmod calls 755: others may enter and read but not write.
    QFile::setPermissions(_workDir, traversable);
    // This changes the folder around the work folder as well, so that one should belong to the
    // test too.
    QFile::setPermissions(QFileInfo(_workDir).path(), traversable);
    // Open to everyone, because alice and the guest do not own these folders; what a client may
    // write is decided by "read only" in smb.conf.
    for (const char *share : {"media", "ro", "public"})
        QFile::setPermissions(shareDir(QLatin1String(share)), QFileDevice::Permissions(0x7777));
    // With nss_wrapper these files stand in for the machine's own, so root and the guest account
    // nobody must be listed beside alice. They have to exist before _addUser(), as smbpasswd looks
    // up the Unix account of the user it adds.
    if (!writeText(_workDir + QStringLiteral("/passwd"),
                   {QStringLiteral("root:x:0:0:root:/root:/bin/false"),
                    QStringLiteral("%1:x:%2:%3:%1:/nonexistent:/bin/false").arg(QLatin1String(user)).arg(sambaUid).arg(sambaGid),
                    QStringLiteral("nobody:x:65534:65534:nobody:/nonexistent:/bin/false")})
        || !writeText(_workDir + QStringLiteral("/group"),
                      {QStringLiteral("root:x:0:"), QStringLiteral("%1:x:%2:").arg(QLatin1String(user)).arg(sambaGid),
                       QStringLiteral("nogroup:x:65534:")}))
        return QStringLiteral("cannot write the passwd and group files in ") + _workDir;

    // In its own namespace the standard SMB port cannot clash with a server of the machine.
    _port = _options.netns.isEmpty() ? ServerProcess::freePort() : quint16(445);
    const QString work = _workDir;
    // Each folder setting points into the work folder, which lets several servers run side by
    // side. "Bad User" turns only unknown names into the guest; a wrong password for alice is
    // still refused.
    QStringList lines = {
        QStringLiteral("[global]"),
        QStringLiteral("server role = standalone server"),
        QStringLiteral("security = user"),
        QStringLiteral("smb ports = %1").arg(_port),
        QStringLiteral("disable netbios = yes"),
        QStringLiteral("load printers = no"),
        QStringLiteral("printing = bsd"),
        QStringLiteral("printcap name = /dev/null"),
        QStringLiteral("disable spoolss = yes"),
        QStringLiteral("server min protocol = SMB2_02"),
        QStringLiteral("server signing = ") + _options.signing,
        QStringLiteral("map to guest = Bad User"),
        QStringLiteral("guest account = nobody"),
        QStringLiteral("passdb backend = tdbsam:") + work + QStringLiteral("/private/passdb.tdb"),
        QStringLiteral("private dir = ") + work + QStringLiteral("/private"),
        QStringLiteral("lock directory = ") + work + QStringLiteral("/lock"),
        QStringLiteral("state directory = ") + work + QStringLiteral("/state"),
        QStringLiteral("cache directory = ") + work + QStringLiteral("/cache"),
        QStringLiteral("pid directory = ") + work + QStringLiteral("/pid"),
        QStringLiteral("ncalrpc dir = ") + work + QStringLiteral("/ncalrpc"),
        QStringLiteral("usershare path = "),
        QStringLiteral("log level = 1"),
        QStringLiteral("kernel oplocks = no"),
        QStringLiteral("kernel share modes = no"),
        QStringLiteral("posix locking = no"),
    };
    // Only on the machine's own network is smbd held to loopback; in a namespace it answers on
    // each address there.
    if (_options.netns.isEmpty())
        lines << QStringLiteral("interfaces = 127.0.0.1") << QStringLiteral("bind interfaces only = yes");
    if (!_options.maxProtocol.isEmpty())
        lines << QStringLiteral("server max protocol = ") + _options.maxProtocol;
    lines << QString() << QStringLiteral("[media]") << QStringLiteral("path = ") + shareDir(QStringLiteral("media"))
          << QStringLiteral("read only = no") << QStringLiteral("hide dot files = yes");
    lines << QString() << QStringLiteral("[ro]") << QStringLiteral("path = ") + shareDir(QStringLiteral("ro"))
          << QStringLiteral("read only = yes");
    lines << QString() << QStringLiteral("[public]") << QStringLiteral("path = ") + shareDir(QStringLiteral("public"))
          << QStringLiteral("read only = yes") << QStringLiteral("guest ok = yes");
    const QString conf = _workDir + QStringLiteral("/smb.conf");
    if (!writeText(conf, lines))
        return QStringLiteral("cannot write ") + conf;
    // Has to come after smb.conf, which tells smbpasswd where the password database is, and before
    // smbd starts, so that alice can log in from the first connection.
    const QString added = _addUser(conf);
    if (!added.isEmpty())
        return added;

    // env takes the assignments first, then the program and its arguments. It replaces itself with
    // smbd, so the process id stays the same.
    QStringList arguments = _wrapperEnvironment();
    arguments << smbd << QStringLiteral("--foreground") << QStringLiteral("--no-process-group")
              << QStringLiteral("--debug-stdout") << QStringLiteral("--configfile=") + conf;
    // Must be set before start(), which launches the process.
    _process.setNetns(_options.netns);
    return _process.start(QStringLiteral("/usr/bin/env"), arguments, {_port}, _workDir + QStringLiteral("/smbd.out"));
}

QString Samba::_addUser(const QString &conf)
{
    QProcess smbpasswd;
    QStringList environment = QProcess::systemEnvironment();
    environment << _wrapperEnvironment();
    smbpasswd.setEnvironment(environment);
    smbpasswd.setProcessChannelMode(QProcess::MergedChannels);
    smbpasswd.start(QStringLiteral("smbpasswd"),
                    {QStringLiteral("-c"), conf, QStringLiteral("-s"), QStringLiteral("-a"), QLatin1String(user)});
    if (!smbpasswd.waitForStarted(5000))
        return QStringLiteral("smbpasswd did not start: ") + smbpasswd.errorString();
    // With -s smbpasswd reads from standard input and wants the new password twice, the second
    // time to confirm it.
    const QByteArray secret = QByteArray(password) + '\n';
    smbpasswd.write(secret + secret);
    // Ends the input, so smbpasswd cannot sit waiting for more.
    smbpasswd.closeWriteChannel();
    if (!smbpasswd.waitForFinished(20000) || smbpasswd.exitCode() != 0)
        return QStringLiteral("smbpasswd failed: ") + QString::fromLocal8Bit(smbpasswd.readAll());
    return {};
}

void Samba::stop()
{
    // smbd goes first, so that it cannot start new helpers while the PID files are being read.
    _process.stop();
    _stopHelpers();
}

// smbd starts samba-dcerpcd (and its rpcd_* workers) on demand, outside our
// process; they leave their PIDs in our pid directory.
void Samba::_stopHelpers()
{
    QList<pid_t> pids;
    const QDir dir(_workDir + QStringLiteral("/pid"));
    for (const QFileInfo &info : dir.entryInfoList({QStringLiteral("*.pid")}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const pid_t pid = pid_t(file.readAll().trimmed().toLongLong(&ok));
        // A file without a plain number is skipped, and so are init and this process, which must
        // not be signalled.
        if (ok && pid > 1 && pid != ::getpid())
            pids << pid;
    }
    // All helpers get SIGTERM before any waiting, so they shut down at the same time.
    for (pid_t pid : pids)
        if (processAlive(pid))
            ::kill(pid, SIGTERM);
    // One limit of 3 s is shared by all: if the first helper uses it up, the others still alive
    // get SIGKILL without a further wait.
    const QDeadlineTimer deadline(3000);
    for (pid_t pid : pids) {
        while (processAlive(pid) && !deadline.hasExpired())
            QThread::msleep(20);
        if (processAlive(pid))
            ::kill(pid, SIGKILL);
    }
}

QString Samba::log() const
{
    QFile file(_workDir + QStringLiteral("/smbd.out"));
    // Before the first start there is no output file, and the log is empty.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace zelvo::test
