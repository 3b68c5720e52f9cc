#pragma once

#include "analytics/analyticsconsent.h"

#include <QCoroTask>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The usage-statistics dialog of a later start: the consent block in a
// dialog that only an answer or Back closes. An answer is stored as given
// "dialog"; Back stores nothing. Completes when the dialog closed.
QCoro::Task<void> showTvAnalyticsConsentDialog(QQuickItem *context);

// The television's busy test for the consent gate: the mini window plays.
void installTvConsentGateBusyTest();

// The same for QML (singleton TvAnalyticsConsent).
class TvAnalyticsConsent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // "first_run" from the welcome page.
    Q_INVOKABLE static void save(bool allowed, const QString &via) { saveAnalyticsConsent(allowed, via); }
    Q_INVOKABLE static void showDialog(QQuickItem *context);
};

// The consent gate's state, which lives below the interface, as this
// module's QML type of the same name.
struct TvAnalyticsConsentGateStateForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::AnalyticsConsentGateState)
    QML_NAMED_ELEMENT(AnalyticsConsentGateState)
};

} // namespace zelvo
