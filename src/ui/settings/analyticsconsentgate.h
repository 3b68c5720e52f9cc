#pragma once

#include "analytics/analyticsconsent.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The usage-statistics answer for QML (singleton AnalyticsConsent).
class AnalyticsConsent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static void save(bool allowed, const QString &via) { saveAnalyticsConsent(allowed, via); }
};

// The consent gate's state, which lives below the interface, as this
// module's QML type of the same name.
struct AnalyticsConsentGateStateForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::AnalyticsConsentGateState)
    QML_NAMED_ELEMENT(AnalyticsConsentGateState)
};

// The desktop's busy test for the consent gate: a player screen is open.
void installConsentGateBusyTest();

} // namespace zelvo
