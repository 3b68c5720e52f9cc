#include "state/nativechannel.h"

#include <QHash>

namespace zelvo {

namespace {
// Neither is ever destroyed: services that are destroyed at exit (the disk
// registry) still remove their handlers then.
QHash<QString, std::shared_ptr<NativeChannel>> &channels()
{
    static auto *named = new QHash<QString, std::shared_ptr<NativeChannel>>;
    return *named;
}
QHash<QString, NativeChannel::Handler> &handlers()
{
    static auto *named = new QHash<QString, NativeChannel::Handler>;
    return *named;
}
} // namespace

NativeChannel &NativeChannel::named(const QString &name)
{
    std::shared_ptr<NativeChannel> &channel = channels()[name];
    if (!channel)
        channel = std::make_shared<InertNativeChannel>();
    return *channel;
}

void NativeChannel::install(const QString &name, std::unique_ptr<NativeChannel> channel)
{
    if (channel)
        channels()[name] = std::move(channel);
    else
        channels().remove(name);
}

void NativeChannel::setHandler(const QString &name, Handler handler)
{
    if (handler)
        handlers()[name] = std::move(handler);
    else
        handlers().remove(name);
}

QCoro::Task<QVariant> NativeChannel::deliver(QString name, QString method, QVariant argument)
{
    // A copy: the handler may be replaced while its call runs.
    const Handler handler = handlers().value(name);
    if (!handler)
        co_return QVariant();
    QCoro::Task<QVariant> call = handler(std::move(method), std::move(argument));
    co_return co_await call;
}

QCoro::Task<QVariant> InertNativeChannel::invoke(QString, QVariant)
{
    co_return QVariant();
}

} // namespace zelvo
