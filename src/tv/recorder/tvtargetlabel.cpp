#include "tv/recorder/tvtargetlabel.h"

namespace zelvo {

QString tvTargetLabel(const AppLocalizations &l, const QString &targetId, const QString &targetName)
{
    if (targetId == u"tv")
        return l.pick(QStringLiteral("This TV"), QStringLiteral("Bu TV"));
    return targetName;
}

} // namespace zelvo
