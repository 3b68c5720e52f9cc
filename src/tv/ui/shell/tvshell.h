#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// What the television's root asks of the rest of the program (QML
// singleton TvShell): leaving the application, and the mini window's seam
// (nothing plays in it until the mini player fills the hooks).
class TvShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool miniPlaying READ miniPlaying NOTIFY miniPlayingChanged)
public:
    static TvShell &instance();
    static TvShell *create(QQmlEngine *, QJSEngine *);

    // Set by the mini player; none: nothing plays.
    std::function<bool()> miniPlayingHook;
    std::function<void()> closeMiniHook;
    // Tests: called in place of ending the program.
    std::function<void()> leaveHook;

    bool miniPlaying() const { return miniPlayingHook && miniPlayingHook(); }
    // The mini player calls it when what it plays changes.
    void notifyMini() { Q_EMIT miniPlayingChanged(); }

    Q_INVOKABLE void closeMini();
    // Ends the program (Back on the first route, Back on the bare gate page).
    Q_INVOKABLE void leaveApp();

Q_SIGNALS:
    void miniPlayingChanged();

private:
    TvShell() = default;
};

} // namespace zelvo
