#pragma once

#include <mpv/client.h>

#include <QQuickFramebufferObject>

#include <memory>

namespace zelvo {

class VideoLink;

// The drawing surface of one libmpv player: mpv's OpenGL render API draws
// into the item's framebuffer object. The render context is created and
// freed by the renderer on the render thread; it keeps the core alive
// until it is freed, so the core always goes last. Nothing may be loaded
// into the player before `ready` (libmpv fails the file otherwise).
class MpvVideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(qint64 framesRendered READ framesRendered NOTIFY framesRenderedChanged)
public:
    // Fills the parent item.
    MpvVideoItem(std::shared_ptr<mpv_handle> core, QQuickItem *parent);
    ~MpvVideoItem() override;

    Renderer *createRenderer() const override;

    bool ready() const { return _ready; }
    // Video frames drawn so far (redraws of the same frame not counted).
    qint64 framesRendered() const { return _frames; }

signals:
    void readyChanged();
    void framesRenderedChanged();
    void firstFrame();

private:
    void fillParent();

    std::shared_ptr<VideoLink> _link;
    bool _ready = false;
    qint64 _frames = 0;
};

} // namespace zelvo
