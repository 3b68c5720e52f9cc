#include "tv/ui/titles/tvtitlecommon.h"

namespace zelvo {

// Inert until the title pages land.
QString tvDetailMeta(const QString &, std::optional<int>, double, std::optional<QString>, std::optional<qint64>,
                     std::optional<QString>, std::optional<QString>)
{
    return {};
}

std::optional<QString> tvInfoText(const QJsonObject &, const QString &)
{
    return std::nullopt;
}

TvTitlePageBase::TvTitlePageBase(QObject *parent)
    : QObject(parent)
{
}

TvTitlePageBase::~TvTitlePageBase() = default;

void TvTitlePageBase::onUserData()
{
    emit rebuilt();
}

QCoro::Task<void> TvTitlePageBase::openPage(QQuickItem *, TvPlayerScreen)
{
    co_return;
}

} // namespace zelvo
