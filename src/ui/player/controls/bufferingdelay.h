#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// When the buffering spinner shows: only after the player has reported
// buffering for 400 ms, so short stalls never flash it; hidden at once when
// buffering ends. A new feed (another player) starts hidden.
class BufferingDelay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *feed READ feed WRITE setFeed NOTIFY feedChanged)
    Q_PROPERTY(bool buffering READ buffering WRITE setBuffering NOTIFY bufferingChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
public:
    static constexpr int kDelayMs = 400;

    explicit BufferingDelay(QObject *parent = nullptr);

    QObject *feed() const { return _feed; }
    void setFeed(QObject *feed);
    bool buffering() const { return _buffering; }
    // One buffering report.
    void setBuffering(bool buffering);
    bool visible() const { return _visible; }

Q_SIGNALS:
    void feedChanged();
    void bufferingChanged();
    void visibleChanged();

private:
    void _setVisible(bool visible);

    QObject *_feed = nullptr;
    bool _buffering = false;
    bool _visible = false;
    QTimer _delay;
};

} // namespace zelvo
