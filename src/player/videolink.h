#pragma once

#include <mpv/client.h>

#include <QObject>

#include <memory>

namespace zelvo {

// What a video item and its renderer share across the GUI and render
// threads. It lives on the GUI thread; the renderer and libmpv's update
// callback only emit its signals, which reach the item queued.
class VideoLink : public QObject {
    Q_OBJECT
public:
    explicit VideoLink(std::shared_ptr<mpv_handle> core) : _core(std::move(core)) {}
    std::shared_ptr<mpv_handle> core() const { return _core; }
    // Deleted on its own thread, whichever thread lets go last.
    static std::shared_ptr<VideoLink> make(std::shared_ptr<mpv_handle> core)
    {
        return std::shared_ptr<VideoLink>(new VideoLink(std::move(core)), [](VideoLink *link) { link->deleteLater(); });
    }

signals:
    void contextCreated();
    void updateRequested();
    void frameRendered();

private:
    std::shared_ptr<mpv_handle> _core;
};

} // namespace zelvo
