#pragma once

// The built desktop program under test: started on a private support
// folder, its window found on the X display and asked to close the way a
// window manager does, and the writes of a file in its folder counted.
#include "support/testenv.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <dlfcn.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace zelvo::test {


// The libxcb calls this client makes, taken from the library at run time.
#define ZELVO_XCB_CALLS(X)                                                                           \
    X(xcb_connect) X(xcb_connection_has_error) X(xcb_disconnect) X(xcb_flush) X(xcb_get_setup)       \
    X(xcb_setup_roots_iterator) X(xcb_intern_atom) X(xcb_intern_atom_reply) X(xcb_query_tree)        \
    X(xcb_query_tree_reply) X(xcb_query_tree_children) X(xcb_query_tree_children_length)             \
    X(xcb_get_window_attributes) X(xcb_get_window_attributes_reply) X(xcb_get_property)              \
    X(xcb_get_property_reply) X(xcb_get_property_value) X(xcb_get_property_value_length)             \
    X(xcb_send_event)

// A small X client: finds a process's shown window and asks it to close
// the way a window manager's close button does.
class XClient {
public:
    XClient()
    {
        _library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!_library) {
            _error = QString::fromLocal8Bit(dlerror());
            return;
        }
#define ZELVO_XCB_LOAD(name)                                                                   \
    _##name = reinterpret_cast<decltype(&::name)>(dlsym(_library, #name));                   \
    if (!_##name) {                                                                            \
        _error = QStringLiteral("libxcb lacks " #name);                                       \
        return;                                                                                \
    }
        ZELVO_XCB_CALLS(ZELVO_XCB_LOAD)
#undef ZELVO_XCB_LOAD
        _connection = _xcb_connect(nullptr, nullptr);
        if (_xcb_connection_has_error(_connection)) {
            _error = QStringLiteral("no connection to the X display");
            return;
        }
        _root = _xcb_setup_roots_iterator(_xcb_get_setup(_connection)).data->root;
        _pidAtom = atom("_NET_WM_PID");
        _protocolsAtom = atom("WM_PROTOCOLS");
        _deleteAtom = atom("WM_DELETE_WINDOW");
    }

    ~XClient()
    {
        if (_connection)
            _xcb_disconnect(_connection);
        if (_library)
            dlclose(_library);
    }

    QString error() const { return _error; }

    // The shown top-level window of the process, or 0.
    xcb_window_t shownWindowOf(qint64 pid)
    {
        xcb_query_tree_reply_t *tree = _xcb_query_tree_reply(_connection, _xcb_query_tree(_connection, _root), nullptr);
        if (!tree)
            return 0;
        const xcb_window_t *children = _xcb_query_tree_children(tree);
        const int count = _xcb_query_tree_children_length(tree);
        xcb_window_t found = 0;
        for (int i = 0; i < count && !found; ++i) {
            if (isShown(children[i]) && pidOf(children[i]) == pid)
                found = children[i];
        }
        std::free(tree);
        return found;
    }

    void requestClose(xcb_window_t window)
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = _protocolsAtom;
        event.data.data32[0] = _deleteAtom;
        event.data.data32[1] = XCB_CURRENT_TIME;
        _xcb_send_event(_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        _xcb_flush(_connection);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = _xcb_intern_atom_reply(
            _connection, _xcb_intern_atom(_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    bool isShown(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t *attributes =
            _xcb_get_window_attributes_reply(_connection, _xcb_get_window_attributes(_connection, window), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return shown;
    }

    qint64 pidOf(xcb_window_t window)
    {
        xcb_get_property_reply_t *property = _xcb_get_property_reply(
            _connection, _xcb_get_property(_connection, 0, window, _pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        qint64 pid = -1;
        if (property && _xcb_get_property_value_length(property) == 4)
            pid = *static_cast<const uint32_t *>(_xcb_get_property_value(property));
        std::free(property);
        return pid;
    }

    void *_library = nullptr;
    QString _error;
    xcb_connection_t *_connection = nullptr;
    xcb_window_t _root = 0;
    xcb_atom_t _pidAtom = XCB_ATOM_NONE;
    xcb_atom_t _protocolsAtom = XCB_ATOM_NONE;
    xcb_atom_t _deleteAtom = XCB_ATOM_NONE;
#define ZELVO_XCB_MEMBER(name) decltype(&::name) _##name = nullptr;
    ZELVO_XCB_CALLS(ZELVO_XCB_MEMBER)
#undef ZELVO_XCB_MEMBER
};

// Counts the times a file in a folder is written or renamed into place.
class FileWrites {
public:
    FileWrites(const QString &folder, const QByteArray &name)
        : _name(name)
        , _fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (_fd >= 0)
            inotify_add_watch(_fd, folder.toLocal8Bit().constData(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~FileWrites()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    bool watching() const { return _fd >= 0; }

    // Writes since the last call.
    int take()
    {
        int writes = 0;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(_fd, buffer, sizeof buffer);
            if (got <= 0)
                return writes;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && _name == event->name)
                    ++writes;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    QByteArray _name;
    int _fd = -1;
};

// Starts a built program on the support folder in the environment, its
// output merged.
inline void startProgram(QProcess &program, const QString &path, const QString &supportDir,
                         QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    env.insert(QStringLiteral("ZELVO_SUPPORT_DIR"), supportDir);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), supportDir + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QML_DISABLE_DISK_CACHE"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(path, {});
}

// Starts the desktop program on the folder, its output merged.
inline void startDesktop(QProcess &desktop, const SupportDir &dir)
{
    startProgram(desktop, QStringLiteral(ZELVO_DESKTOP_PATH), dir.path());
}

// Ends a program the test started, whatever state it is in.
inline void stopProgram(QProcess &program)
{
    if (program.state() == QProcess::NotRunning)
        return;
    program.kill();
    program.waitForFinished(5000);
}

// The program's shown window, or 0 when none came within the time or the
// program ended.
inline xcb_window_t waitForWindow(XClient &x, QProcess &desktop, int timeoutMs = 30000)
{
    xcb_window_t window = 0;
    QElapsedTimer waited;
    waited.start();
    while (!window && waited.elapsed() < timeoutMs && desktop.state() == QProcess::Running) {
        QTest::qWait(50);
        window = x.shownWindowOf(desktop.processId());
    }
    return window;
}

} // namespace zelvo::test
