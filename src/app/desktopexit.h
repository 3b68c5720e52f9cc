#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// The desktop window's exit request. While downloads of the open account
// run or wait, the user confirms first; then user data, settings and the
// download store are flushed and one sync runs for a bounded time. Nothing
// else is torn down; the program then ends. DesktopExitGuard.qml holds the
// window's close until the handler answers, and shows its dialog.
class DesktopExit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool installed READ installed NOTIFY installedChanged)
    Q_PROPERTY(bool confirming READ confirming NOTIFY confirmingChanged)
    Q_PROPERTY(bool ending READ ending NOTIFY endingChanged)
public:
    struct Texts {
        QString title;
        QString message;
        QString yes;
        QString no;
    };
    // Shows the confirmation; true only when the user confirmed.
    using Confirm = std::function<QCoro::Task<bool>(Texts texts)>;
    // Ends the program once the exit steps ran.
    using End = std::function<void()>;

    static constexpr int kSyncLimitMs = 3000;

    ~DesktopExit() override;

    static DesktopExit &instance();
    // The one instance, for every engine.
    static DesktopExit *create(QQmlEngine *, QJSEngine *);

    // The start-up makes the handler answer the window's close; before
    // that a close is let through.
    void install();
    bool installed() const { return _installed; }
    // Set while the confirmation shows.
    bool confirming() const { return _confirming; }
    // Set once the exit steps ran and the program ends: from then on a
    // close goes through instead of starting the steps again.
    bool ending() const { return _ending; }

    // "exit" or "cancel".
    QCoro::Task<QString> _onDesktopExit();
    // Downloads of the download manager's active account run or wait.
    static bool _downloading();
    static Texts texts(bool turkish);

    // Tests: how the confirmation is shown (by default through the guard's
    // view), how the program ends (by default the event loop exits), the
    // bound of the closing sync, and the state of a fresh run.
    void setConfirm(Confirm confirm) { _confirm = std::move(confirm); }
    void setEnd(End end) { _end = std::move(end); }
    void setSyncLimitMs(int ms) { _syncLimitMs = ms; }
    void resetForTest();

    // The guard's side: it attaches itself as the view that shows the
    // dialog, hands the close over and answers the dialog. A close handed
    // over while a request runs (its dialog, its flushes) is dropped.
    Q_INVOKABLE void attachView(QObject *view);
    Q_INVOKABLE void requestExit();
    // The session or the user asked the process to end (SIGTERM, SIGINT,
    // SIGHUP): the same steps as a close, without the confirmation, since
    // no one may be there to answer it; a confirmation already showing is
    // taken as confirmed. Before the handler is installed the request
    // waits for it.
    void requestQuit();
    Q_INVOKABLE void answerConfirm(bool confirmed);

Q_SIGNALS:
    void installedChanged();
    void confirmingChanged();
    void endingChanged();
    void confirmRequested(const QString &title, const QString &message, const QString &yes,
                          const QString &no);
    void answered(const QString &answer);
    // The handler answered "exit"; the program ends right after.
    void exitApproved();

private:
    // Only through instance(): the handler's state is process-wide, and
    // QML must take it from create() rather than make its own.
    explicit DesktopExit(QObject *parent = nullptr);

    QCoro::Task<bool> _askView(Texts texts);
    QCoro::Task<void> _runRequest();
    static QCoro::Task<void> _syncBounded(int limitMs);
    void _setConfirming(bool on);
    void _setEnding(bool on);
    static void _endProgram();

    bool _installed = false;
    bool _confirming = false;
    bool _requestRunning = false;
    bool _ending = false;
    bool _unattended = false;
    bool _quitPending = false;
    int _syncLimitMs = kSyncLimitMs;
    Confirm _confirm;
    End _end = &DesktopExit::_endProgram;
    QPointer<QObject> _view;
    std::optional<QPromise<bool>> _answer;
};

} // namespace zelvo
