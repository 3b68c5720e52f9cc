#include "ui/player/sheets/playeroptionsmodel.h"

#include "player/picturefit.h"
#include "player/playbacklabels.h"
#include "player/sleeptimer.h"
#include "player/screens/streaminforows.h"
#include "ui/kit/l10n.h"

namespace zelvo {

namespace {

// A number as a decimal with at least one decimal place: 1.0, 0.75.
QString decimal(double value)
{
    const QString text = QString::number(value);
    return text.contains(QLatin1Char('.')) ? text : text + QStringLiteral(".0");
}

} // namespace

PlayerOptionsModel::PlayerOptionsModel(QObject *parent) : QObject(parent)
{
    // The remaining time counts down while the sheet is open.
    connect(&timer(), &SleepTimer::changed, this, &PlayerOptionsModel::changed);
}

SleepTimer &PlayerOptionsModel::timer() const { return SleepTimer::instance(); }

void PlayerOptionsModel::setSpeed(double speed)
{
    if (speed == _speed)
        return;
    _speed = speed;
    emit changed();
}

void PlayerOptionsModel::setAspect(int aspect)
{
    if (aspect == _aspect)
        return;
    _aspect = aspect;
    emit changed();
}

void PlayerOptionsModel::setEndOfTitle(bool on)
{
    if (on == _endOfTitle)
        return;
    _endOfTitle = on;
    emit changed();
}

QVariantList PlayerOptionsModel::speeds() const
{
    QVariantList chips;
    if (_speed < 0)
        return chips;
    for (const double rate : {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0}) {
        chips.append(QVariantMap{{QStringLiteral("value"), rate},
                                 {QStringLiteral("label"), speedLabel(rate)},
                                 {QStringLiteral("key"), QStringLiteral("speed") + decimal(rate)},
                                 {QStringLiteral("marked"), rate == _speed}});
    }
    return chips;
}

QVariantList PlayerOptionsModel::aspects() const
{
    const L10nPtr l = L10n::active();
    static const char *const names[] = {"fit", "fill", "stretch", "ratio16x9", "ratio4x3", "ratio21x9"};
    const QStringList labels = {l->pick(QStringLiteral("Fit"), QStringLiteral("Sığdır")),
                                l->pick(QStringLiteral("Fill"), QStringLiteral("Doldur")),
                                l->pick(QStringLiteral("Stretch to screen"), QStringLiteral("Ekrana uzat")),
                                QStringLiteral("16:9"), QStringLiteral("4:3"), QStringLiteral("21:9")};
    QVariantList chips;
    for (const VideoAspect aspect : VideoAspectFit::all()) {
        const int i = int(aspect);
        chips.append(QVariantMap{{QStringLiteral("value"), i},
                                 {QStringLiteral("label"), labels.at(i)},
                                 {QStringLiteral("key"), QStringLiteral("aspect") + QLatin1String(names[i])},
                                 {QStringLiteral("marked"), i == _aspect}});
    }
    return chips;
}

QVariantList PlayerOptionsModel::sleeps() const
{
    const L10nPtr l = L10n::active();
    const SleepTimer &t = timer();
    QVariantList chips;
    chips.append(QVariantMap{{QStringLiteral("minutes"), 0},
                             {QStringLiteral("label"), l->pick(QStringLiteral("Off"), QStringLiteral("Kapalı"))},
                             {QStringLiteral("key"), QStringLiteral("sleepOff")},
                             {QStringLiteral("marked"), !t.endsAt() && !t.endOfTitle()}});
    for (const int n : {15, 30, 45, 60, 90, 120}) {
        chips.append(QVariantMap{{QStringLiteral("minutes"), n},
                                 {QStringLiteral("label"), l->pick(QStringLiteral("%1 min"), QStringLiteral("%1 dk")).arg(n)},
                                 {QStringLiteral("key"), QStringLiteral("sleep%1").arg(n)},
                                 {QStringLiteral("marked"), t.endsAt().has_value() && t.minutes() == n}});
    }
    if (_endOfTitle) {
        chips.append(QVariantMap{{QStringLiteral("minutes"), -1},
                                 {QStringLiteral("label"), l->pick(QStringLiteral("When this ends"), QStringLiteral("Bitince"))},
                                 {QStringLiteral("key"), QStringLiteral("sleepEnd")},
                                 {QStringLiteral("marked"), t.endOfTitle()}});
    }
    return chips;
}

QString PlayerOptionsModel::sleepNote() const
{
    const L10nPtr l = L10n::active();
    const SleepTimer &t = timer();
    if (t.endOfTitle())
        return l->pick(QStringLiteral("Stops when this ends"), QStringLiteral("Bu bitince durur"));
    if (const auto remaining = t.remaining(); t.endsAt() && remaining) {
        // Cut to whole seconds: a moment after 90 minutes start it reads 1:29:59.
        const QString left = clockText(remaining->count() / 1000);
        return l->pick(QStringLiteral("Stops in %1"), QStringLiteral("%1 sonra durur")).arg(left);
    }
    return {};
}

void PlayerOptionsModel::pickSpeed(double speed)
{
    setSpeed(speed);
    emit speedPicked(speed);
}

void PlayerOptionsModel::pickAspect(int aspect)
{
    setAspect(aspect);
    emit aspectPicked(aspect);
}

void PlayerOptionsModel::pickSleep(int minutes)
{
    SleepTimer &t = timer();
    if (minutes == 0) {
        if (t.isSet())
            t.cancel();
    } else if (minutes < 0) {
        t.startEndOfTitle();
    } else {
        t.start(std::chrono::minutes(minutes));
    }
}

} // namespace zelvo
