#include "ui/accounts/accountrows.h"

#include "data/formatting.h"

#include <QTextBoundaryFinder>

namespace zelvo {

QString accountInitial(const QString &name, const AppLocalizations &l)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return UpperL10n::upper(l, name.left(end > 0 ? end : 1));
}

} // namespace zelvo
