#include "tv/ui/shell/tvautostart.h"

#include "state/nativechannel.h"

namespace zelvo {

QCoro::Task<void> TvAutostart::setEnabled(bool enabled)
{
    try {
        QCoro::Task<QVariant> call =
            NativeChannel::named(QString::fromLatin1(kChannel)).invoke(QStringLiteral("setEnabled"), enabled);
        co_await call;
    } catch (const NativeChannelMissing &) {
    } catch (const NativePlatformError &) {
    }
}

} // namespace zelvo
