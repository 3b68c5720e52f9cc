#include "ui/shell/singleinstance.h"

#include "core/log.h"
#include "core/privatefile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace zelvo {

namespace {

const QString kLockName = QStringLiteral("instance.lock");
const QString kNameFile = QStringLiteral("instance.socket");
const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kRaised = QByteArrayLiteral("raised\n");

// The user's runtime folder; Qt makes it (0700) when it is missing and
// refuses one that others can enter.
QString runtimeDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString randomName()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QStringLiteral("zelvo-")
        + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

} // namespace

SingleInstance::SingleInstance(QString supportDir, QObject *parent)
    : QObject(parent)
    , _supportDir(std::move(supportDir))
    , _lock(QDir(_supportDir).filePath(kLockName))
{
    // A lock left by a process that died is taken over at once (its PID
    // is gone); a live holder is never treated as stale.
    _lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (_server) {
        _server->close();
        QFile::remove(_nameFile());
    }
}

QString SingleInstance::_nameFile() const
{
    return QDir(_supportDir).filePath(kNameFile);
}

SingleInstance::Claim SingleInstance::claim()
{
    QDir().mkpath(_supportDir);
    if (_lock.tryLock(0)) {
        _listen();
        return Claim::first;
    }
    if (_lock.error() != QLockFile::LockFailedError) {
        // The folder cannot hold a lock (read-only, full): running is
        // better than refusing to start over it.
        zlog("app", QStringLiteral("no instance lock in %1; starting without one").arg(_supportDir),
             LogLevel::warning);
        return Claim::first;
    }
    return _askRunning() ? Claim::raisedOther : Claim::otherUnreached;
}

void SingleInstance::_listen()
{
    const QString dir = runtimeDir();
    if (dir.isEmpty()) {
        zlog("app", QStringLiteral("no private runtime folder: a second start cannot raise this window"),
             LogLevel::warning);
        return;
    }
    const QString name = QDir(dir).filePath(randomName());
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        zlog("app", QStringLiteral("a second start cannot raise this window: ") + server->errorString(),
             LogLevel::warning);
        delete server;
        return;
    }
    try {
        writePrivateFile(_supportDir, kNameFile, name.toUtf8());
    } catch (const std::exception &error) {
        zlog("app", QStringLiteral("a second start cannot raise this window: ") + QString::fromUtf8(error.what()),
             LogLevel::warning);
        server->close();
        delete server;
        return;
    }
    _server = server;
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = _server->nextPendingConnection())
            _serve(client);
    });
}

void SingleInstance::_serve(QLocalSocket *client)
{
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QLocalSocket::readyRead, client, [this, client] {
        // One short line; anything longer ends the connection.
        if (!client->canReadLine()) {
            if (client->bytesAvailable() > kRaise.size())
                client->abort();
            return;
        }
        const QByteArray line = client->readLine(kRaise.size() + 1);
        if (line == kRaise) {
            zlog("app", QStringLiteral("another start asked for the window"), LogLevel::info);
            emit raiseRequested();
            client->write(kRaised);
            client->flush();
        }
        client->disconnectFromServer();
    });
    QTimer::singleShot(kAnswerLimitMs, client, [client] { client->abort(); });
}

bool SingleInstance::_askRunning()
{
    // The running program writes the name right after it took the lock:
    // a start at the same moment waits for it a little.
    QString name;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QFile nameFile(_nameFile());
        if (nameFile.open(QIODevice::ReadOnly))
            name = QString::fromUtf8(nameFile.read(4096)).trimmed();
        if (!name.isEmpty() || waited.elapsed() >= kAnswerLimitMs)
            break;
        QThread::msleep(50);
    }
    // Only a socket in the private runtime folder is ever asked.
    const QString dir = runtimeDir();
    if (name.isEmpty() || dir.isEmpty() || QFileInfo(name).absolutePath() != QDir(dir).absolutePath())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kAnswerLimitMs))
        return false;
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(kAnswerLimitMs))
        return false;
    waited.restart();
    while (!socket.canReadLine() && waited.elapsed() < kAnswerLimitMs) {
        if (!socket.waitForReadyRead(int(kAnswerLimitMs - waited.elapsed())))
            break;
    }
    return socket.canReadLine() && socket.readLine() == kRaised;
}

} // namespace zelvo
