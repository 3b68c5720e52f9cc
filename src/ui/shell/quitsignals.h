#pragma once

#include <QObject>

class QSocketNotifier;

namespace zelvo {

// SIGTERM, SIGINT and SIGHUP (log-out, shut-down, Ctrl+C, a closed
// terminal) turned into a signal on the event loop, so that the program
// ends the way a closed window ends it, with its stores flushed, rather
// than being cut off. The handler only writes the signal's number into a
// socket pair; everything else runs on the event loop.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    // The one instance, made by install(); null before.
    static QuitSignals *instance();
    // Installs the handlers once; false (and logged) when the socket pair
    // or a handler could not be set up, the signals then keep their
    // default action.
    static bool install();

Q_SIGNALS:
    void quitRequested(int signalNumber);

private:
    explicit QuitSignals(int readEnd, QObject *parent = nullptr);
    void _drain();

    int _readEnd = -1;
    QSocketNotifier *_notifier = nullptr;
};

} // namespace zelvo
