#include "homenet/net/locality.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <memory>

namespace zelvo {

namespace {

HostLookup &hostLookupHook()
{
    static HostLookup hook;
    return hook;
}

// One system look-up, answered once: by its result or by the time limit,
// whichever comes first. The coroutine resumes from the event loop, never
// from inside the look-up's or the timer's own call.
struct SystemLookup {
    struct State {
        std::coroutine_handle<> waiting;
        std::optional<QList<QHostAddress>> result;
        bool done = false;
        int id = -1;
        QObject context;
        QTimer timer;
    };

    QString host;
    int timeoutMs;
    std::shared_ptr<State> state = std::make_shared<State>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        state->waiting = handle;
        const std::weak_ptr<State> weak = state;
        const auto finish = [weak](std::optional<QList<QHostAddress>> result) {
            const std::shared_ptr<State> s = weak.lock();
            if (!s || s->done)
                return;
            s->done = true;
            s->timer.stop();
            s->result = std::move(result);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [s] { s->waiting.resume(); }, Qt::QueuedConnection);
        };
        state->timer.setSingleShot(true);
        QObject::connect(&state->timer, &QTimer::timeout, &state->context, [weak, finish] {
            if (const std::shared_ptr<State> s = weak.lock())
                QHostInfo::abortHostLookup(s->id);
            finish(std::nullopt);
        });
        state->timer.start(timeoutMs);
        state->id = QHostInfo::lookupHost(host, &state->context, [finish](const QHostInfo &info) {
            if (info.error() != QHostInfo::NoError)
                finish(std::nullopt);
            else
                finish(info.addresses());
        });
    }
    std::optional<QList<QHostAddress>> await_resume() { return state->result; }
};

} // namespace

bool isLocalAddress(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) {
        const QHostAddress four(v4);
        return four.isLoopback() || four.isLinkLocal() || four.isInSubnet(QHostAddress(0x0a000000u), 8)
            || four.isInSubnet(QHostAddress(0xac100000u), 12) || four.isInSubnet(QHostAddress(0xc0a80000u), 16);
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    // Unique-local unicast is fc00::/7.
    return address.isLoopback() || address.isUniqueLocalUnicast() || address.isLinkLocal();
}

QCoro::Task<std::optional<QList<QHostAddress>>> lookupHost(QString host, int timeoutMs)
{
    if (hostLookupHook())
        co_return hostLookupHook()(host);
    SystemLookup lookup{host, timeoutMs};
    std::optional<QList<QHostAddress>> addresses = co_await lookup;
    co_return addresses;
}

QCoro::Task<bool> resolvesLocally(QString host, int timeoutMs)
{
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    QHostAddress literal;
    if (literal.setAddress(bare))
        co_return isLocalAddress(literal);
    if (bare.isEmpty())
        co_return false;

    const std::optional<QList<QHostAddress>> addresses = co_await lookupHost(bare, timeoutMs);
    if (!addresses || addresses->isEmpty())
        co_return false;
    for (const QHostAddress &address : *addresses) {
        if (!isLocalAddress(address))
            co_return false;
    }
    co_return true;
}

void setHostLookupForTest(HostLookup lookup)
{
    hostLookupHook() = std::move(lookup);
}

} // namespace zelvo
