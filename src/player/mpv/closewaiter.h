#pragma once

#include <QObject>

namespace zelvo {

// The one-shot completion of a registered player screen: completes when
// the screen leaves the registry. `completed` is delivered from the event
// loop, never inside the call that removed the screen (that call may be
// the screen's destructor); `isCompleted` turns true at once.
class CloseWaiter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isCompleted() const { return _completed; }
    // Completes once; later calls do nothing.
    void complete();

signals:
    void completed();

private:
    bool _completed = false;
};

} // namespace zelvo
