#include "tv/ui/shell/tvconsent.h"

#include "tv/ui/kit/dialogs/tvdialogs.h"
#include "tv/ui/shell/tvshell.h"

namespace zelvo {

QCoro::Task<void> showTvAnalyticsConsentDialog(QQuickItem *context)
{
    QCoro::Task<QVariant> shown =
        TvDialogs::show(context, QStringLiteral("qrc:/qt/qml/Zelvo/Tv/Shell/TvAnalyticsConsentDialog.qml"), {});
    const QVariant answer = co_await shown;
    if (answer.isValid())
        saveAnalyticsConsent(answer.toBool(), QStringLiteral("dialog"));
}

void installTvConsentGateBusyTest()
{
    AnalyticsConsentGateState::setBusyTest({
        [] { return TvShell::instance().miniPlaying(); },
        [](QObject *receiver, std::function<void()> retry) {
            return QObject::connect(&TvShell::instance(), &TvShell::miniPlayingChanged, receiver, std::move(retry));
        },
    });
}

void TvAnalyticsConsent::showDialog(QQuickItem *context)
{
    showTvAnalyticsConsentDialog(context); // runs on by itself; it never fails
}

} // namespace zelvo
