/*
 * Keeps the time at which the download terms were accepted and supplies their text and web page.
 * While no settings are loaded, nothing counts as accepted and accepting stores nothing.
 */
#include "ui/downloads/offlineterms.h"

#include "core/textfold.h"
#include "data/settings/settingsstore.h"
#include "features/downloads/offlinetext.h"
#include "state/appstate.h"
#include "ui/downloads/offlinel10n.h"

#include <QDateTime>
#include <QDesktopServices>

namespace zelvo {

std::function<void(const QUrl &)> OfflineTerms::urlOpener = [](const QUrl &url) { QDesktopServices::openUrl(url); };

bool OfflineTerms::accepted()
{
    const AppState &state = AppState::instance();
    // Any stored time from 1 upward counts as accepted, so 0 stands for not yet.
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
    return offlineTermsBullets(*offlineL10n(), offlineRetentionDays());
}

void OfflineTerms::openFullTerms(const QString &languageCode)
{
    // With an empty opener the call does nothing.
    if (urlOpener)
        urlOpener(QUrl(Links::appTerms(languageCode)));
}

} // namespace zelvo
