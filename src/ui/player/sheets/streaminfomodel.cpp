#include "ui/player/sheets/streaminfomodel.h"

#include "player/screens/streaminforows.h"
#include "ui/kit/l10n.h"

namespace zelvo {

StreamInfoModel::StreamInfoModel(QObject *parent) : QObject(parent)
{
    _timer.setInterval(1000);
    connect(&_timer, &QTimer::timeout, this, &StreamInfoModel::load);
}

void StreamInfoModel::setPlayerObject(QObject *object)
{
    auto *player = qobject_cast<MpvPlayer *>(object);
    if (player == _player)
        return;
    _player = player;
    emit changed();
}

void StreamInfoModel::setRunning(bool on)
{
    if (on == running())
        return;
    if (on) {
        _timer.start();
        load();
    } else {
        _timer.stop();
    }
    emit runningChanged();
}

QVariantList StreamInfoModel::rows() const
{
    QVariantList rows;
    if (!_info)
        return rows;
    for (const auto &[label, value] : streamInfoRows(*L10n::active(), *_info))
        rows.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}});
    return rows;
}

QCoro::Task<StreamInfo> StreamInfoModel::_read() const
{
    if (_loader)
        return _loader();
    return readMpvStreamInfo(_player);
}

void StreamInfoModel::load()
{
    const quint64 sequence = ++_issued;
    QPointer<StreamInfoModel> self(this);
    [](QPointer<StreamInfoModel> model, quint64 number, QCoro::Task<StreamInfo> task) -> QCoro::Task<> {
        std::optional<StreamInfo> info;
        try {
            info = co_await std::move(task);
        } catch (...) {
            co_return;
        }
        if (!model || number < model->_shown)
            co_return;
        model->_shown = number;
        model->_info = std::move(info);
        emit model->changed();
    }(self, sequence, _read());
}

} // namespace zelvo
