#include "state/nativechannel.h"

#include <QHash>

namespace zelvo {

namespace {
QHash<QString, std::shared_ptr<NativeChannel>> &channels()
{
    static QHash<QString, std::shared_ptr<NativeChannel>> named;
    return named;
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

QCoro::Task<QVariant> InertNativeChannel::invoke(QString, QVariant)
{
    co_return QVariant();
}

} // namespace zelvo
