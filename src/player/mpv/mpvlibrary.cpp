/*
 * Supplies libmpv's C functions under their own names and passes each call through a table of
 * pointers filled at run time. The first caller of api() opens the library and fills the table;
 * later callers share that one result, success or failure. mpv_create and mpv_error_string still
 * answer when the opening failed, while the other functions go through opened(), which ends the
 * program rather than call a null pointer. Callers therefore need a non-null handle from
 * mpv_create before they use the rest.
 */
#include "player/mpv/mpvlibrary.h"

#include "core/log.h"

#include <QLibrary>
#include <QThreadPool>
#include <atomic>
#include <mpv/client.h>
#include <mpv/render.h>
#include <mutex>

namespace zelvo::mpvlibrary {

namespace {

// Every libmpv function the player layer calls. One missing here is an
// undefined reference when the program links.
#define ZELVO_MPV_FUNCTIONS(X)                                                                                         \
    X(mpv_abort_async_command)                                                                                         \
    X(mpv_command_node_async)                                                                                          \
    X(mpv_create)                                                                                                      \
    X(mpv_error_string)                                                                                                \
    X(mpv_get_property_async)                                                                                          \
    X(mpv_initialize)                                                                                                  \
    X(mpv_observe_property)                                                                                            \
    X(mpv_render_context_create)                                                                                       \
    X(mpv_render_context_free)                                                                                         \
    X(mpv_render_context_get_info)                                                                                     \
    X(mpv_render_context_render)                                                                                       \
    X(mpv_render_context_set_update_callback)                                                                          \
    X(mpv_render_context_update)                                                                                       \
    X(mpv_request_log_messages)                                                                                        \
    X(mpv_set_option)                                                                                                  \
    X(mpv_set_option_string)                                                                                           \
    X(mpv_set_property_async)                                                                                          \
    X(mpv_set_wakeup_callback)                                                                                         \
    X(mpv_terminate_destroy)                                                                                           \
    X(mpv_wait_event)

// One pointer per name in the list above, with its type taken from libmpv's own declaration, so a
// signature cannot drift from the header. The leading :: picks the global function rather than the
// field of the same name.
struct Api {
#define ZELVO_MPV_FIELD(name) decltype(&::name) name = nullptr;
    ZELVO_MPV_FUNCTIONS(ZELVO_MPV_FIELD)
#undef ZELVO_MPV_FIELD
    bool loaded = false;
};

// Gives back either a full table with loaded set or an empty one, never a partly filled table. The
// version passed to QLibrary is the upper half of the API number: 2.1 is 0x20001, and shifted
// right by 16 it gives 2, which on Linux looks for libmpv.so.2.
Api openLibrary()
{
    Api api;
    // The library's major version follows the client API's, as the headers
    // this was built with name it.
    QLibrary library(QStringLiteral("mpv"), int(MPV_CLIENT_API_VERSION >> 16));
    if (!library.load()) {
        zlog("player", QStringLiteral("libmpv cannot be opened: %1").arg(library.errorString()), LogLevel::warning);
        return api;
    }
    // Turns false at the first missing function and stays false; the lookups after it still run,
    // because the assignment comes before the test.
    bool complete = true;
// Expands to two statements for each name, and #name turns the name into the symbol string to look
// up, such as "mpv_create".
#define ZELVO_MPV_RESOLVE(name)                                                                                        \
    api.name = reinterpret_cast<decltype(&::name)>(library.resolve(#name));                                           \
    complete = complete && api.name;
    ZELVO_MPV_FUNCTIONS(ZELVO_MPV_RESOLVE)
#undef ZELVO_MPV_RESOLVE
    if (!complete) {
        zlog("player", QStringLiteral("libmpv lacks functions the player calls: %1").arg(library.fileName()),
             LogLevel::warning);
        // A fresh table drops the pointers that did resolve, so loaded stays false and nothing can
        // call into an incomplete library.
        return Api{};
    }
    // Kept open for the life of the program, as a linked library is.
    api.loaded = true;
    return api;
}

// The opening runs once per process, and threads that arrive meanwhile wait in call_once. A
// failure is kept too: later calls get the same empty table without another attempt or log line.
const Api &api()
{
    static std::once_flag once;
    // Written only inside call_once, so reading it after that call needs no further lock.
    static Api opened;
    std::call_once(once, [] { opened = openLibrary(); });
    return opened;
}

// Reached only with a handle or a render context, which only an opened
// library gives.
const Api &opened()
{
    const Api &table = api();
    // Without this stop, the caller would jump through a null pointer.
    if (!table.loaded)
        qFatal("libmpv called before it was opened");
    return table;
}

} // namespace

bool ensureLoaded()
{
    return api().loaded;
}

void preload()
{
    static std::atomic<bool> started{false};
    // exchange sets the flag and returns its old value in one step, so of two threads calling
    // together only one sees false and starts the work.
    if (started.exchange(true))
        return;
    // The result can be dropped because api() remembers it. A player that comes first does the
    // opening itself, and one that comes during it waits for the worker.
    QThreadPool::globalInstance()->start([] { ensureLoaded(); });
}

} // namespace zelvo::mpvlibrary

using zelvo::mpvlibrary::api;
using zelvo::mpvlibrary::opened;

extern "C" {

mpv_handle *mpv_create(void)
{
    // null, as libmpv itself gives when it cannot start
    return api().loaded ? api().mpv_create() : nullptr;
}

// Without the library every error code gets the same text. It is a string literal, so the pointer
// stays valid and the caller must not free it.
const char *mpv_error_string(int error)
{
    return api().loaded ? api().mpv_error_string(error) : "libmpv cannot be opened";
}

// The member call after opened() reaches the pointer in the table, not this function again, so
// there is no recursion. The forwards below work the same way and hand back libmpv's result
// unchanged.
int mpv_initialize(mpv_handle *ctx) { return opened().mpv_initialize(ctx); }

// Ends the player behind the handle, which must not be used afterwards; the library and its table
// stay open for other players.
void mpv_terminate_destroy(mpv_handle *ctx) { opened().mpv_terminate_destroy(ctx); }

int mpv_set_option(mpv_handle *ctx, const char *name, mpv_format format, void *data)
{
    return opened().mpv_set_option(ctx, name, format, data);
}

int mpv_set_option_string(mpv_handle *ctx, const char *name, const char *data)
{
    return opened().mpv_set_option_string(ctx, name, data);
}

int mpv_command_node_async(mpv_handle *ctx, uint64_t reply_userdata, mpv_node *args)
{
    return opened().mpv_command_node_async(ctx, reply_userdata, args);
}

// Finds the command by the reply_userdata given to mpv_command_node_async, so a caller that wants
// to abort one command needs a number not shared with others.
void mpv_abort_async_command(mpv_handle *ctx, uint64_t reply_userdata)
{
    opened().mpv_abort_async_command(ctx, reply_userdata);
}

int mpv_set_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format, void *data)
{
    return opened().mpv_set_property_async(ctx, reply_userdata, name, format, data);
}

int mpv_get_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format)
{
    return opened().mpv_get_property_async(ctx, reply_userdata, name, format);
}

int mpv_observe_property(mpv_handle *mpv, uint64_t reply_userdata, const char *name, mpv_format format)
{
    return opened().mpv_observe_property(mpv, reply_userdata, name, format);
}

int mpv_request_log_messages(mpv_handle *ctx, const char *min_level)
{
    return opened().mpv_request_log_messages(ctx, min_level);
}

// The returned event belongs to libmpv and is valid until the next wait on the same handle, so
// anything needed longer has to be copied.
mpv_event *mpv_wait_event(mpv_handle *ctx, double timeout) { return opened().mpv_wait_event(ctx, timeout); }

// libmpv may run the callback on a thread of its own, so d has to stay valid until the callback is
// replaced or the player is gone.
void mpv_set_wakeup_callback(mpv_handle *ctx, void (*cb)(void *d), void *d)
{
    opened().mpv_set_wakeup_callback(ctx, cb, d);
}

int mpv_render_context_create(mpv_render_context **res, mpv_handle *mpv, mpv_render_param *params)
{
    return opened().mpv_render_context_create(res, mpv, params);
}

int mpv_render_context_get_info(mpv_render_context *ctx, mpv_render_param param)
{
    return opened().mpv_render_context_get_info(ctx, param);
}

void mpv_render_context_set_update_callback(mpv_render_context *ctx, mpv_render_update_fn callback,
                                            void *callback_ctx)
{
    opened().mpv_render_context_set_update_callback(ctx, callback, callback_ctx);
}

uint64_t mpv_render_context_update(mpv_render_context *ctx) { return opened().mpv_render_context_update(ctx); }

int mpv_render_context_render(mpv_render_context *ctx, mpv_render_param *params)
{
    return opened().mpv_render_context_render(ctx, params);
}

// Has to come before mpv_terminate_destroy on the player the context was created for.
void mpv_render_context_free(mpv_render_context *ctx) { opened().mpv_render_context_free(ctx); }

} // extern "C"
