#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zelvo {

// Thrown by a channel whose native side does not exist on this system, as
// opposed to a call the native side failed.
class NativeChannelMissing : public std::runtime_error {
public:
    NativeChannelMissing() : std::runtime_error("no native side") {}
};

// The native side answered a call with an error of the platform's own (a
// refused permission, a file it could not write).
class NativePlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A named channel to the host platform ("zelvoiptv/multicast"). The desktop
// build has no host side: every channel is an inert one that answers null.
// Tests install recording fakes.
class NativeChannel {
public:
    // Answers a call from the native side.
    using Handler = std::function<QCoro::Task<QVariant>(QString method, QVariant argument)>;

    virtual ~NativeChannel() = default;

    virtual QCoro::Task<QVariant> invoke(QString method, QVariant argument = {}) = 0;

    static NativeChannel &named(const QString &name);
    // Installs a channel under its name; none goes back to the inert one.
    static void install(const QString &name, std::unique_ptr<NativeChannel> channel);

    // Calls from the native side go to the handler set under the channel's
    // name, whichever channel is installed; an empty handler removes it.
    static void setHandler(const QString &name, Handler handler);
    // A call of the native side (the host glue, or a test); null when no
    // handler is set.
    static QCoro::Task<QVariant> deliver(QString name, QString method, QVariant argument = {});
};

class InertNativeChannel : public NativeChannel {
public:
    QCoro::Task<QVariant> invoke(QString method, QVariant argument) override;
};

} // namespace zelvo
