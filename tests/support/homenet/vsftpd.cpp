/*
 * Runs a vsftpd daemon from a configuration written afresh at each start. The ports are settled
 * first, because the configuration and the launch both need them; the settings are then saved in
 * the work folder and that file's path is the daemon's only argument. Reading the log back relies
 * on the same work folder, where the configuration tells vsftpd to write it.
 */
#include "support/homenet/vsftpd.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

namespace zelvo::test {

Vsftpd::Vsftpd(QString root, QString workDir, Options options)
    : _root(std::move(root))
    , _workDir(std::move(workDir))
    , _options(options)
{
}

QString Vsftpd::start()
{
    // With folders given, findExecutable searches only those and not PATH, which often lacks the
    // sbin folders for ordinary users.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("vsftpd"),
                                                            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (program.isEmpty())
        return QStringLiteral("vsftpd is not installed (scripts/setup installs it)");
    const QString empty = _workDir + QStringLiteral("/vsftpd-empty");
    QDir().mkpath(empty);
    // A network namespace has its own ports, so the fixed 21 and 30000 cannot clash with servers
    // outside it; on the shared loopback free ones must be looked up.
    const bool own = !_options.netns.isEmpty();
    _port = own ? quint16(21) : ServerProcess::freePort();
    const quint16 passive = own ? quint16(30000) : ServerProcess::freeRange(quint16(_port + 1), 20);
    // vsftpd accepts no spaces around the equals sign. The passive range is 20 ports with both
    // ends included, such as 30000 to 30019.
    QStringList lines = {
        QStringLiteral("listen=YES"),
        QStringLiteral("listen_ipv6=NO"),
        own ? QStringLiteral("listen_address=0.0.0.0") : QStringLiteral("listen_address=127.0.0.1"),
        QStringLiteral("listen_port=%1").arg(_port),
        QStringLiteral("background=NO"),
        QStringLiteral("anonymous_enable=YES"),
        QStringLiteral("local_enable=NO"),
        QStringLiteral("write_enable=NO"),
        QStringLiteral("anon_root=") + _root,
        QStringLiteral("no_anon_password=") + (_options.noAnonPassword ? "YES" : "NO"),
        QStringLiteral("pasv_enable=YES"),
        QStringLiteral("pasv_min_port=%1").arg(passive),
        QStringLiteral("pasv_max_port=%1").arg(passive + 19),
        QStringLiteral("pasv_address=127.0.0.1"),
        QStringLiteral("log_ftp_protocol=YES"),
        QStringLiteral("xferlog_enable=YES"),
        QStringLiteral("dual_log_enable=NO"),
        QStringLiteral("syslog_enable=NO"),
        QStringLiteral("vsftpd_log_file=") + _workDir + QStringLiteral("/vsftpd.log"),
        // Its own empty folder instead of /var/run/vsftpd/empty, which a
        // fresh machine may not have.
        QStringLiteral("secure_chroot_dir=") + empty,
        // The sandbox's system-call filter refuses some calls of this kernel.
        QStringLiteral("seccomp_sandbox=NO"),
        QStringLiteral("utf8_filesystem=YES"),
        QStringLiteral("hide_ids=YES"),
    };
    // Without root, vsftpd can neither change user nor chroot: it serves as
    // the user who started it (and wants its configuration owned by that
    // user, as this file written here is).
    if (::geteuid() != 0)
        lines.append(QStringLiteral("run_as_launching_user=YES"));
    const QString conf = _workDir + QStringLiteral("/vsftpd.conf");
    QFile file(conf);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write ") + conf;
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Closing flushes the buffered text, so vsftpd finds the whole configuration when it starts.
    file.close();
    _process.setNetns(_options.netns);
    return _process.start(program, {conf}, {_port}, _workDir + QStringLiteral("/vsftpd.out"));
}

// Returns the whole log at each call, not just what is new; a log that cannot be opened gives the
// same empty string as an empty one.
QString Vsftpd::log() const
{
    QFile file(_workDir + QStringLiteral("/vsftpd.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace zelvo::test
