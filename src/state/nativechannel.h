#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <memory>

namespace zelvo {

// A named channel to the host platform ("zelvoiptv/multicast"). The desktop
// build has no host side: every channel is an inert one that answers null.
// Tests install recording fakes.
class NativeChannel {
public:
    virtual ~NativeChannel() = default;

    virtual QCoro::Task<QVariant> invoke(QString method, QVariant argument = {}) = 0;

    static NativeChannel &named(const QString &name);
    // Installs a channel under its name; none goes back to the inert one.
    static void install(const QString &name, std::unique_ptr<NativeChannel> channel);
};

class InertNativeChannel : public NativeChannel {
public:
    QCoro::Task<QVariant> invoke(QString method, QVariant argument) override;
};

} // namespace zelvo
