#include "ui/downloads/offlineterms.h"

#include "core/textfold.h"
#include "data/settings/settingsstore.h"
#include "state/appstate.h"
#include "ui/downloads/offlinetext.h"

#include <QDateTime>
#include <QDesktopServices>

namespace zelvo {

std::function<void(const QUrl &)> OfflineTerms::urlOpener = [](const QUrl &url) { QDesktopServices::openUrl(url); };

bool OfflineTerms::accepted()
{
    const AppState &state = AppState::instance();
    return state.hasSettings() && state.settings().offlineTermsAcceptedAt() >= 1;
}

void OfflineTerms::accept()
{
    AppState &state = AppState::instance();
    if (state.hasSettings())
        state.settings().setOfflineTermsAcceptedAt(QDateTime::currentMSecsSinceEpoch());
}

QString OfflineTerms::bullets()
{
    const L10nPtr l = offlineL10n();
    const QString days = offlineDays(*l, offlineRetentionDays());
    const QString name = QStringLiteral("Zelvo Player");
    const QStringList lines{
        l->pick(QStringLiteral("• Download only content you are legally entitled to watch. Saving copyrighted "
                               "content without the rights holder's permission is not allowed."),
                QStringLiteral("• Yalnızca izlemeye yasal hakkınız olan içerikleri indirin. Telif hakkıyla "
                               "korunan içerikleri hak sahibinin izni olmadan kaydetmek yasaktır.")),
        l->pick(QStringLiteral("• A download is a personal copy for this app only: it cannot be shared or "
                               "exported and is deleted automatically %1 after it finishes."),
                QStringLiteral("• İndirilen kopya yalnız bu uygulamada, kişisel kullanım içindir: paylaşılamaz, "
                               "dışa aktarılamaz ve indirme bittikten %1 gün sonra otomatik silinir."))
            .arg(days),
        QStringLiteral("• ") + name
            + l->pick(QStringLiteral(" provides no content; downloads come directly from the provider you entered. "
                                     "You are responsible for the legality of the content and for following your "
                                     "provider's terms. Tervana Ltd. Şti. accepts no liability for how you use "
                                     "this feature."),
                      QStringLiteral(" içerik sağlamaz; indirme doğrudan sizin girdiğiniz sağlayıcıdan yapılır. "
                                     "İçeriğin yasallığından ve sağlayıcınızın şartlarına uymaktan siz "
                                     "sorumlusunuz. Tervana Ltd. Şti. bu özelliğin kullanımından doğan hiçbir "
                                     "sorumluluğu kabul etmez.")),
        l->pick(QStringLiteral("• If your provider's terms don't allow downloading, don't use this feature."),
                QStringLiteral("• Sağlayıcınızın şartları indirmeye izin vermiyorsa bu özelliği kullanmayın.")),
    };
    return lines.join(QLatin1Char('\n'));
}

void OfflineTerms::openFullTerms(const QString &languageCode)
{
    if (urlOpener)
        urlOpener(QUrl(Links::appTerms(languageCode)));
}

} // namespace zelvo
