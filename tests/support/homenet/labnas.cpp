#include "support/homenet/labnas.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

namespace zelvo::test {

LabNas::LabNas(const LanLab &lab, QString workDir)
    : _lab(lab)
    , _dir(std::move(workDir))
{
}

LabNas::~LabNas()
{
    _dav.stop();
    _vsftpd.reset();
    _samba.reset();
    _minidlna.reset();
}

QString LabNas::start()
{
    const QString nas = _lab.ns(QStringLiteral("nas"));
    Minidlna::Options dlna;
    dlna.netns = nas;
    dlna.interface = QStringLiteral("eth0");
    dlna.host = QStringLiteral("192.168.77.20");
    dlna.name = QStringLiteral("Lab NAS");
    QDir().mkpath(_dir + QStringLiteral("/dlna"));
    _minidlna = std::make_unique<Minidlna>(_dir + QStringLiteral("/dlna"), dlna);
    QString started = _minidlna->start(0);
    if (!started.isEmpty())
        return started;

    Samba::Options smb;
    smb.netns = nas;
    // Samba's own default: a guest session cannot sign, so "public" lets
    // one in without a user, as on a NAS out of the box.
    smb.signing = QStringLiteral("auto");
    QDir().mkpath(_dir + QStringLiteral("/smb"));
    _samba = std::make_unique<Samba>(_dir + QStringLiteral("/smb"), smb);
    started = _samba->start();
    if (!started.isEmpty())
        return started;

    Vsftpd::Options ftp;
    ftp.netns = nas;
    QDir().mkpath(_dir + QStringLiteral("/ftp/root"));
    _vsftpd = std::make_unique<Vsftpd>(_dir + QStringLiteral("/ftp/root"), _dir + QStringLiteral("/ftp"), ftp);
    started = _vsftpd->start();
    if (!started.isEmpty())
        return started;
    return startDav(false);
}

QString LabNas::startDav(bool basic)
{
    _dav.stop();
    const QString dir = _dir + QStringLiteral("/dav");
    QDir().mkpath(dir + QStringLiteral("/www/webdav"));
    QDir().mkpath(dir + QStringLiteral("/run"));
    QDir().mkpath(dir + QStringLiteral("/locks"));
    const passwd *worker = ::getpwnam("www-data");
    if (!worker)
        return QStringLiteral("no www-data account for Apache's workers");
    if (::chown(QFile::encodeName(dir + QStringLiteral("/locks")).constData(), worker->pw_uid, worker->pw_gid) != 0)
        return QStringLiteral("cannot hand the lock folder to www-data");
    QString modules;
    for (const char *module : {"mpm_event", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic", "dav",
                               "dav_fs", "mime"})
        modules += QStringLiteral("LoadModule %1_module /usr/lib/apache2/modules/mod_%1.so\n").arg(QLatin1String(module));
    const QString guard = basic ? QStringLiteral("  AuthType Basic\n  AuthName \"nas\"\n  AuthBasicProvider file\n"
                                                 "  AuthUserFile \"%1/htpasswd\"\n  Require valid-user\n")
                                      .arg(dir)
                                : QString();
    const QString conf = QStringLiteral("ServerRoot \"%1\"\n%2User www-data\nGroup www-data\nServerName nas\n"
                                        "PidFile \"%1/run/apache.pid\"\nDefaultRuntimeDir \"%1/run\"\n"
                                        "Mutex file:%1/locks default\nListen 5005\nErrorLog \"%1/error.log\"\n"
                                        "TypesConfig /dev/null\nDocumentRoot \"%1/www\"\n"
                                        "DavLockDB \"%1/locks/DavLock\"\n"
                                        "<Directory \"%1/www\">\n  Require all granted\n</Directory>\n"
                                        "<Location /webdav/>\n  Dav On\n%3</Location>\n")
                             .arg(dir, modules, guard);
    if (!writeWholeFile(dir + QStringLiteral("/httpd.conf"), conf.toUtf8())
        || !writeWholeFile(dir + QStringLiteral("/htpasswd"), "alice:{SHA}W6ph5Mm5Pz8GgiULbPgzG37mj9g=\n"))
        return QStringLiteral("cannot write the Apache configuration in ") + dir;
    _dav.setNetns(_lab.ns(QStringLiteral("nas")));
    return _dav.start(QStringLiteral("/usr/sbin/apache2"),
                      {QStringLiteral("-f"), dir + QStringLiteral("/httpd.conf"), QStringLiteral("-DFOREGROUND")}, {5005},
                      dir + QStringLiteral("/stderr.log"));
}

} // namespace zelvo::test
