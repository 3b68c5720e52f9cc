#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// The television's one message bar (QML singleton TvMessenger). A new
// message hides the current one first. The root view's bar attaches itself;
// until it does (before the first frame) a message is dropped, not kept for
// later.
class TvMessenger : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool attached READ attached WRITE setAttached NOTIFY attachedChanged)
public:
    static TvMessenger &instance();
    static TvMessenger *create(QQmlEngine *, QJSEngine *);

    QString text() const { return _text; }
    bool shown() const { return _shown; }
    bool attached() const { return _attached; }
    void setAttached(bool attached);

    // False when it was dropped (no bar attached).
    Q_INVOKABLE bool show(const QString &text, int durationMs);
    Q_INVOKABLE void hideCurrent();
    // A text read out as a live region (traced only: Qt 6.4 has no
    // announcement call).
    Q_INVOKABLE static void announce(const QString &text);

    void resetForTest();

Q_SIGNALS:
    void changed();
    void attachedChanged();

private:
    TvMessenger();

    QTimer _timer;
    QString _text;
    bool _shown = false;
    bool _attached = false;
};

} // namespace zelvo
