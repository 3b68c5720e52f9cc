#include "ui/player/sheets/guidesheetmodel.h"

#include "data/formatting.h"
#include "features/follow/followservice.h"
#include "data/userstore/userstore.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"

#include <QCborMap>
#include <QFontMetricsF>
#include <QJsonArray>

#include <cmath>
#include <stdexcept>

namespace zelvo {

namespace {

QDateTime now()
{
    return QDateTime::currentDateTime();
}

} // namespace

QFont guideTimeFont()
{
    QFont font;
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

double guideTimeColumnWidth(const QStringList &labels, const QFont &font, double textScale)
{
    const double scale = textScale > 0 ? textScale : 1.0;
    QFont scaled = font;
    if (font.pointSizeF() > 0)
        scaled.setPointSizeF(font.pointSizeF() * scale);
    else
        scaled.setPixelSize(qMax(1, int(std::lround(font.pixelSize() * scale))));
    const QFontMetricsF metrics(scaled);
    double widest = 0;
    for (const QString &label : labels)
        widest = qMax(widest, metrics.horizontalAdvance(label));
    return std::ceil(widest + 2 * scale);
}

GuideSheetModel::GuideSheetModel(QObject *parent) : QObject(parent) {}

void GuideSheetModel::setInputs(ChannelPtr channel, std::optional<QString> profileId, int playing)
{
    _channel = std::move(channel);
    _profileId = std::move(profileId);
    _playing = playing;
    _programmes.clear();
    _loaded = false;
    Q_EMIT changed();
}

bool GuideSheetModel::canOpen() const
{
    AppState &state = AppState::instance();
    const std::optional<Profile> &profile = state.profile();
    return _channel && profile && _profileId == profile->id() && state.source();
}

QCoro::Task<bool> GuideSheetModel::load(QPointer<GuideSheetModel> self)
{
    if (!self || !self->canOpen())
        co_return false;
    QList<EpgProgram> programmes;
    try {
        QCoro::Task<QList<EpgProgram>> asking = FollowService::instance().upcoming(self->_channel, self->_playing);
        programmes = co_await asking;
    } catch (...) {
        co_return false;
    }
    if (!self)
        co_return false;
    self->_programmes = programmes;
    self->_loaded = true;
    Q_EMIT self->changed();
    co_return true;
}

QString GuideSheetModel::header() const
{
    if (!_channel)
        return {};
    return L10n::active()->pick(QStringLiteral("%1 · Schedule"), QStringLiteral("%1 · Program")).arg(_channel->name);
}

QStringList GuideSheetModel::_timeLabels() const
{
    const L10nPtr l10n = L10n::active();
    QStringList labels;
    for (const EpgProgram &programme : _programmes)
        labels.append(formatTime(*l10n, programme.start));
    return labels;
}

QVariantList GuideSheetModel::rows() const
{
    const L10nPtr l10n = L10n::active();
    const QDateTime at = now();
    QVariantList rows;
    for (const EpgProgram &programme : _programmes) {
        QString subtitle = l10n->pick(QStringLiteral("Ends %1"), QStringLiteral("Bitiş: %1"))
                               .arg(formatTime(*l10n, programme.end));
        if (programme.end > programme.start) {
            const auto length = std::chrono::milliseconds(programme.start.msecsTo(programme.end));
            subtitle = formatRuntime(*l10n, length) + QStringLiteral(" · ") + subtitle;
        }
        const bool coming = programme.start > at;
        rows.append(QVariantMap{
            {QStringLiteral("title"), programme.title},
            {QStringLiteral("time"), formatTime(*l10n, programme.start)},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("bell"), coming},
            {QStringLiteral("reminded"), coming && hasReminder(programme)},
        });
    }
    return rows;
}

double GuideSheetModel::timeColumnWidth() const
{
    return guideTimeColumnWidth(_timeLabels(), guideTimeFont(), _textScale);
}

void GuideSheetModel::setTextScale(double scale)
{
    if (scale == _textScale)
        return;
    _textScale = scale;
    Q_EMIT changed();
}

bool GuideSheetModel::hasReminder(const EpgProgram &programme) const
{
    return _channel && FollowService::instance().hasReminder(*_channel, programme);
}

void GuideSheetModel::toggle(int index)
{
    if (index < 0 || index >= _programmes.size())
        return;
    _toggle(this, _programmes.at(index));
}

QCoro::Task<void> GuideSheetModel::_toggle(QPointer<GuideSheetModel> self, EpgProgram programme)
{
    std::optional<bool> set;
    try {
        if (!toggleReminder)
            throw std::runtime_error("reminders are not available");
        QCoro::Task<bool> toggling = toggleReminder(self->_channel, programme);
        set = co_await toggling;
    } catch (...) {
        set.reset();
    }
    if (!self)
        co_return;
    // The bells follow the stored reminders, whatever the answer.
    Q_EMIT self->changed();
    const L10nPtr l10n = L10n::active();
    if (!set)
        Q_EMIT self->toastRequested(l10n->pick(QStringLiteral("Something went wrong. Please try again."),
                                               QStringLiteral("Bir şeyler ters gitti. Lütfen yeniden deneyin.")),
                                    true);
    else if (*set)
        Q_EMIT self->toastRequested(l10n->pick(QStringLiteral("We'll let you know when the program starts"),
                                               QStringLiteral("Program başlarken haber vereceğiz")),
                                    false);
    else
        Q_EMIT self->toastRequested(l10n->pick(QStringLiteral("Reminder removed"),
                                               QStringLiteral("Hatırlatma kaldırıldı")),
                                    false);
}

} // namespace zelvo
