#include "state/refreshoutcome.h"

namespace zelvo {

QString refreshOutcomeKindName(RefreshOutcomeKind kind)
{
    switch (kind) {
    case RefreshOutcomeKind::ok:
        return QStringLiteral("ok");
    case RefreshOutcomeKind::noAccount:
        return QStringLiteral("noAccount");
    case RefreshOutcomeKind::superseded:
        return QStringLiteral("superseded");
    case RefreshOutcomeKind::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString RefreshOutcome::toString() const
{
    QString text = QStringLiteral("RefreshOutcome(") + refreshOutcomeKindName(kind);
    if (message)
        text += QStringLiteral(": ") + *message;
    return text + QLatin1Char(')');
}

} // namespace zelvo
