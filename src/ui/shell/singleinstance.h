#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace zelvo {

// One desktop program per support folder (per user): a second one would
// write the same stores and each would overwrite the other's changes.
// The first start holds a lock file in the support folder and listens on
// a local socket in the user's private runtime folder, under a random
// name kept in a file of the support folder that only its owner can read.
// A later start finds the lock held, asks the running program through
// that socket to bring its window forward, and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        first,          // this process runs the program
        raisedOther,    // another one runs it and was asked to show itself
        otherUnreached, // another one holds the lock but did not answer
    };

    explicit SingleInstance(QString supportDir, QObject *parent = nullptr);
    ~SingleInstance() override;

    Claim claim();

    static constexpr int kAnswerLimitMs = 3000;

Q_SIGNALS:
    // A later start asked for the window.
    void raiseRequested();

private:
    void _listen();
    void _serve(QLocalSocket *client);
    bool _askRunning();
    QString _nameFile() const;

    QString _supportDir;
    QLockFile _lock;
    QLocalServer *_server = nullptr;
};

} // namespace zelvo
