#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <atomic>

namespace zelvo {

// A box of no size that clips what it holds: once the window has shown its
// first frame, its children are put in the scene step by step, each step
// for one drawn frame, and then let go. What they cost the renderer the
// first time (glyphs added to a font's cache, which can grow the cache's
// texture) is paid then, at idle, in small frames, instead of in the frame
// a screen first shows them. Nothing of them reaches the screen.
class FrameWarmup : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // How many steps (frames) the children take.
    Q_PROPERTY(int steps READ steps WRITE setSteps NOTIFY stepChanged)
    // The step whose children are to be in the scene: -1 before the first
    // frame, steps once every step has been drawn.
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
public:
    explicit FrameWarmup(QQuickItem *parent = nullptr);

    int steps() const { return _steps; }
    void setSteps(int steps);
    int step() const { return _step; }

Q_SIGNALS:
    void stepChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void _watch(QQuickWindow *window);
    void _swapped();
    bool _drawing() const { return _step >= 0 && _step < _steps; }

    QQuickWindow *_window = nullptr;
    QMetaObject::Connection _synced;
    QMetaObject::Connection _swaps;
    int _steps = 1;
    int _step = -1;
    // The step a sync (the main thread waits meanwhile) took into the
    // scene; read when that frame's swap arrives.
    std::atomic<int> _syncedStep{-1};
};

} // namespace zelvo
