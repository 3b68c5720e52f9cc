#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The playback texts for player overlays and stream-information rows.
class PlaybacksLabels : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PlaybackLabels)
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE QString bitrateLabel(double bitsPerSecond) const;
    Q_INVOKABLE QString resolutionLabel(int width, int height) const;
    Q_INVOKABLE QString codecLabel(const QString &name) const;
    Q_INVOKABLE QString speedLabel(double rate) const;
};

} // namespace zelvo
