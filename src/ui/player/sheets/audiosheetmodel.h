#pragma once

#include "ui/player/sheets/audiodelay.h"
#include "ui/player/sheets/tracksheetmodel.h"

namespace zelvo {

// The audio sheet: the stream's audio tracks and the audio delay.
class AudioSheetModel : public TrackSheetModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvo::AudioDelay *delay READ delay WRITE setDelay NOTIFY changed)
public:
    explicit AudioSheetModel(QObject *parent = nullptr);

    AudioDelay *delay() const { return _delay; }
    void setDelay(AudioDelay *delay);

    QString title() const override;
    QVariantList rows() const override;
    QVariantList delaySteps() const override;
    QString delayText() const override;

    // What a tapped row closes the sheet with is selected through this.
    Q_INVOKABLE void select(const QString &id);
    Q_INVOKABLE void stepDelay(double step);

private:
    QPointer<AudioDelay> _delay;
    QMetaObject::Connection _delayWatch;
};

} // namespace zelvo
