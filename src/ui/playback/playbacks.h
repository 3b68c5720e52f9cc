#pragma once

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The registry of open player screens as views see it: whether any is
// open, and closing all of them (the shell does before it opens a
// notification). Player screens register through OpenPlaybackHandle.
class Playbacks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
public:
    explicit Playbacks(QObject *parent = nullptr);

    bool isEmpty() const { return _empty; }

    // Asks every open player screen to close and waits at most 2 s; then
    // done(handedOver), handedOver being false as nothing is handed over.
    Q_INVOKABLE void closeAll(const QJSValue &done);

    // Runs the task and, when owner is still there, calls done with its
    // answer (false when it failed).
    static void answer(QCoro::Task<bool> task, QObject *owner, QJSValue done);

Q_SIGNALS:
    void isEmptyChanged();

private:
    bool _empty = true;
};

} // namespace zelvo
