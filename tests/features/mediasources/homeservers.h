/*
 * Gives tests the same files through several real servers. start() has to come first: it creates
 * the server objects, writes the trees and starts the servers, and the connection methods then
 * read the ports from those objects. Apache holds two copies of the tree, one reached with a user
 * and one without; the others hold one each. makeTree fills every root through putFile, and the
 * first failure ends start() with the reason as text.
 */
#pragma once

// One folder tree served by Apache (Basic sign-in and open), pyftpdlib,
// vsftpd and smbd on 127.0.0.1, with a saved connection for each.
#include "data/servers/mediaconnection.h"
#include "support/homenet/apache.h"
#include "support/homenet/pyftpd.h"
#include "support/homenet/samba.h"
#include "support/homenet/vsftpd.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace zelvo::test {

// False also when fewer bytes were written than given. Missing parent folders are made on the way,
// and an existing file is replaced.
inline bool putFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline const QString &recordings()
{
    static const QString name = QStringLiteral("Zelvo Player Kayıtlar");
    return name;
}

// makeTree spells this name out in a folder and in a file name, so all of them have to change
// together.
inline QString adultChannel() { return QStringLiteral("Adult TV"); }

// Two episodes, the hidden names, a sub-folder and the recordings folder
// with an adult channel's and a news channel's recording. smbd shows a name
// with blanks around it under a mangled one: shares get it without them.
inline bool makeTree(const QString &root, bool share = false)
{
    const QString thumbs = share ? QStringLiteral("/THUMBS.DB") : QStringLiteral("/ Thumbs.db ");
    // As plain text "Ep 10" sorts before "Ep 2", by number after it. The chain stops at the first
    // failure, and the root needs no mkpath of its own because putFile makes it.
    bool ok = putFile(root + QStringLiteral("/Ep 10.mkv"), "episode ten")
        && putFile(root + QStringLiteral("/Ep 2.mkv"), "episode two")
        && putFile(root + QStringLiteral("/sub/inner.mp4"), "inner")
        && putFile(root + QStringLiteral("/.hidden"), "h") && putFile(root + QStringLiteral("/~$x.docx"), "x")
        && putFile(root + thumbs, "t") && QDir(root).mkpath(QStringLiteral("@eaDir"));
    const QString rec = root + QLatin1Char('/') + recordings();
    ok = ok && putFile(rec + QStringLiteral("/Adult TV/Adult TV 2026-01-01 20.00.ts"), "adult")
        && putFile(rec + QStringLiteral("/News/News 2026-01-01 20.00.ts"), "news");
    return ok;
}

struct HomeServers {
    // Declared first and so destroyed last: the server objects are gone before the folder they
    // work in is removed.
    QTemporaryDir work;
    ApacheServer apache;
    // These three are null until start() gets past Apache, so smbRoot() and the FTP and SMB
    // connections must not be used earlier.
    std::unique_ptr<Pyftpd> pyftpd;
    std::unique_ptr<Vsftpd> vsftpd;
    std::unique_ptr<Samba> samba;

    QString path(const QString &name) const { return work.filePath(name); }
    QString pyftpdRoot() const { return path(QStringLiteral("pyftpd-root")); }
    QString vsftpdRoot() const { return path(QStringLiteral("vsftpd-root")); }
    QString davRoot() const { return apache.docRoot() + QStringLiteral("/dav/tree"); }
    QString pubRoot() const { return apache.docRoot() + QStringLiteral("/pub"); }
    QString smbRoot() const { return samba->shareDir(QStringLiteral("media")); }

    // Empty when all run with the tree in place, else why not.
    QString start()
    {
        if (!work.isValid())
            return QStringLiteral("no temporary folder");
        for (const char *dir : {"apache", "pyftpd", "vsftpd", "samba"})
            QDir().mkpath(path(QString::fromLatin1(dir)));
        QString why = apache.start(path(QStringLiteral("apache")));
        if (!why.isEmpty())
            return why;
        pyftpd = std::make_unique<Pyftpd>(pyftpdRoot(), path(QStringLiteral("pyftpd")));
        vsftpd = std::make_unique<Vsftpd>(vsftpdRoot(), path(QStringLiteral("vsftpd")));
        samba = std::make_unique<Samba>(path(QStringLiteral("samba")));
        for (const QString &root : {davRoot(), pubRoot(), pyftpdRoot(), vsftpdRoot()}) {
            if (!makeTree(root))
                return QStringLiteral("cannot write the tree in ") + root;
        }
        apache.handOver();
        // The unary plus turns each lambda into a plain function pointer, which gives the list one
        // element type. Without it the three lambdas have three types and the loop does not
        // compile.
        for (auto start : {+[](HomeServers *s) { return s->pyftpd->start(); },
                           +[](HomeServers *s) { return s->vsftpd->start(); },
                           +[](HomeServers *s) { return s->samba->start(); }}) {
            why = start(this);
            if (!why.isEmpty())
                return why;
        }
        // Unlike the other roots, the share is filled after its server has started.
        if (!makeTree(smbRoot(), true))
            return QStringLiteral("cannot write the tree in the share");
        // As if alice had made them: she may change and delete them.
        if (QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("4242:4242"), smbRoot()}) != 0)
            return QStringLiteral("chown failed");
        return {};
    }

    // Without a user, username is left unset. The id is built from type and port alone, so the two
    // WebDAV connections, both on the http port, get the same id.
    MediaConnection connection(MediaSourceType type, int port, std::optional<QString> user) const
    {
        MediaConnection c;
        c.id = QStringLiteral("c-") + wireName(type) + QString::number(port);
        c.name = wireName(type);
        c.type = type;
        c.host = QStringLiteral("127.0.0.1");
        c.port = port;
        c.username = std::move(user);
        return c;
    }
    MediaConnection webdavOpen() const
    {
        MediaConnection c = connection(MediaSourceType::webdav, apache.httpPort(), std::nullopt);
        c.basePath = QStringLiteral("/pub");
        return c;
    }
    MediaConnection webdavSigned() const
    {
        MediaConnection c = connection(MediaSourceType::webdav, apache.httpPort(), ApacheServer::user());
        c.basePath = QStringLiteral("/dav/tree");
        return c;
    }
    MediaConnection pyftpdUser() const { return connection(MediaSourceType::ftp, pyftpd->port(), pyftpd->user()); }
    MediaConnection vsftpdAnonymous() const { return connection(MediaSourceType::ftp, vsftpd->port(), std::nullopt); }
    // The default has to stay the share whose folder smbRoot() names, since that is the one
    // start() fills.
    MediaConnection smbMedia(const QString &share = QStringLiteral("media")) const
    {
        MediaConnection c = connection(MediaSourceType::smb, samba->port(), QString::fromLatin1(Samba::user));
        c.share = share;
        return c;
    }
    static QString smbPassword() { return QString::fromLatin1(Samba::password); }
};

} // namespace zelvo::test
