#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The search field's debounce: a text passed to submit reaches `settled`
// once nothing else was submitted for `interval` ms; cancel drops a text
// still waiting. A plain timer, unlike QML's Timer, which runs on the
// animation clock and may fire a frame or two early.
class SearchDebounce : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
public:
    explicit SearchDebounce(QObject *parent = nullptr);

    int interval() const { return _timer.interval(); }
    void setInterval(int ms);
    bool pending() const { return _timer.isActive(); }

    Q_INVOKABLE void submit(const QString &text);
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void settled(const QString &text);
    void intervalChanged();
    void pendingChanged();

private:
    QTimer _timer;
    QString _text;
};

} // namespace zelvo
