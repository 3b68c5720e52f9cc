#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <memory>

namespace zelvo {

// The one signed-in connection a relay source keeps between its range
// reads, so that a seek does not pay for a new sign-in. A reader takes a
// turn, using the kept connection when there is one and signing in itself
// otherwise, and gives its connection back when its range ends. An idle
// connection closes after keepMs. One reader at a time uses a connection.
class RelayKeeper : public QObject {
    Q_OBJECT
public:
    // A signed-in connection; destroying it closes it.
    struct Held {
        virtual ~Held() = default;
    };

    // How long an idle connection stays open; tests shorten it.
    static inline int keepMs = 5000;
    // How long a reader waits for a connection that another reader is about
    // to give back (on a seek the old range ends as the new one begins)
    // before it signs in itself.
    static inline int handBackMs = 200;

    RelayKeeper();

    // Starts a reader's turn: the kept connection, or none (the reader
    // signs in itself). Every turn ends with one giveBack.
    QCoro::Task<std::unique_ptr<Held>> take();
    // Ends a turn; a sound connection (else null) is kept in place of any
    // other idle one.
    void giveBack(std::unique_ptr<Held> held);
    // Keeps a connection that was signed in outside a turn.
    void keep(std::unique_ptr<Held> held);

    bool hasIdle() const { return bool(_idle); }

Q_SIGNALS:
    void _returned();

private:
    std::unique_ptr<Held> _idle;
    int _turns = 0;
    QTimer _timer;
};

} // namespace zelvo
