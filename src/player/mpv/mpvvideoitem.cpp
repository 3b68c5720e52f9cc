/*
 * Draws one libmpv player's video into a Qt Quick item. The item lives on the GUI thread and the
 * renderer on the render thread; they share a VideoLink, whose signals carry all news back through
 * queued connections. A wish to redraw from libmpv becomes an item update, which leads Qt to call
 * render, and a new frame drawn there raises the frame count. The item turns ready only after the
 * render context exists.
 */
#include "player/mpv/mpvvideoitem.h"

#include "core/log.h"
#include "player/videolink.h"

#include <mpv/render_gl.h>

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>

namespace zelvo {

namespace {

void *procAddress(void *, const char *name)
{
    // libmpv looks up its OpenGL functions through the context current on the calling thread;
    // without one the lookup gives null.
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(QByteArray(name))) : nullptr;
}

// libmpv may call this from any of its threads and forbids calling its API from here, so it does
// nothing but emit a signal.
void onRenderUpdate(void *context)
{
    emit static_cast<VideoLink *>(context)->updateRequested();
}

// Lives on the render thread. It holds a reference to the core so that the
// core outlives the render context.
class MpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit MpvRenderer(std::shared_ptr<VideoLink> link)
        : _link(std::move(link))
        , _core(_link->core())
    {
        mpv_opengl_init_params gl{&procAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        const int error = mpv_render_context_create(&_context, _core.get(), params);
        // On failure the context stays null, so render draws nothing, contextCreated is not
        // emitted and the item does not become ready.
        if (error < 0) {
            _context = nullptr;
            zlog("player", QStringLiteral("libmpv render context failed: %1").arg(QString::fromUtf8(mpv_error_string(error))),
                 LogLevel::warning);
            return;
        }
        mpv_render_context_set_update_callback(_context, &onRenderUpdate, _link.get());
        emit _link->contextCreated();
    }

    ~MpvRenderer() override
    {
        // Freed here, on the render thread with the context current, and
        // before the core reference goes.
        if (_context)
            mpv_render_context_free(_context);
    }

    void render() override
    {
        // Without a context the framebuffer is left as it is.
        if (!_context)
            return;
        mpv_render_context_update(_context);
        mpv_render_frame_info info{};
        mpv_render_param infoParam{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
        // Only a frame that is present and not a redraw counts as fresh. A repaint after a resize,
        // for example, still draws below but leaves the count alone.
        const bool fresh = mpv_render_context_get_info(_context, infoParam) >= 0
            && (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) && !(info.flags & MPV_RENDER_FRAME_INFO_REDRAW);
        QOpenGLFramebufferObject *target = framebufferObject();
        mpv_opengl_fbo fbo{int(target->handle()), target->width(), target->height(), 0};
        int flipY = 0; // a Qt framebuffer object is not mirrored
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(_context, params);
        // mpv changes OpenGL state that Qt's scene graph relies on, so it is reset before Qt draws
        // again.
        QQuickOpenGLUtils::resetOpenGLState();
        if (fresh)
            emit _link->frameRendered();
    }

private:
    std::shared_ptr<VideoLink> _link;
    std::shared_ptr<mpv_handle> _core;
    mpv_render_context *_context = nullptr;
};

} // namespace

MpvVideoItem::MpvVideoItem(std::shared_ptr<mpv_handle> core, QQuickItem *parent)
    : QQuickFramebufferObject(parent)
    , _link(VideoLink::make(std::move(core)))
{
    // Queued, because the signal can come from a libmpv thread while update() belongs to the GUI
    // thread.
    connect(_link.get(), &VideoLink::updateRequested, this, &QQuickItem::update, Qt::QueuedConnection);
    connect(_link.get(), &VideoLink::contextCreated, this, [this] {
        _ready = true;
        emit readyChanged();
    }, Qt::QueuedConnection);
    connect(_link.get(), &VideoLink::frameRendered, this, [this] {
        ++_frames;
        emit framesRenderedChanged();
        // The count is not reset, so firstFrame comes once in the item's life.
        if (_frames == 1)
            emit firstFrame();
    }, Qt::QueuedConnection);
    if (parent) {
        connect(parent, &QQuickItem::widthChanged, this, &MpvVideoItem::fillParent);
        connect(parent, &QQuickItem::heightChanged, this, &MpvVideoItem::fillParent);
        fillParent();
    }
}

MpvVideoItem::~MpvVideoItem() = default;

void MpvVideoItem::fillParent()
{
    if (QQuickItem *parent = parentItem())
        setSize(parent->size());
}

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const
{
    // The renderer shares the link, so it can still use it if the item is destroyed first.
    return new MpvRenderer(_link);
}

} // namespace zelvo
