#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// What the playback section reads and writes: multiview, auto-play,
// subtitles and the language preferences. Every value is read from the
// settings store when asked; changed() follows the store.
class PlaybackSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The window's orientation, for the multiview layout in force.
    Q_PROPERTY(bool portrait READ portrait WRITE setPortrait NOTIFY changed)
    Q_PROPERTY(QString multiviewSubtitle READ multiviewSubtitle NOTIFY changed)
    Q_PROPERTY(bool autoPlayNext READ autoPlayNext NOTIFY changed)
    Q_PROPERTY(QString encoding READ encoding NOTIFY changed)
    Q_PROPERTY(QString encodingLabel READ encodingLabel NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(bool canShrink READ canShrink NOTIFY changed)
    Q_PROPERTY(bool canGrow READ canGrow NOTIFY changed)
    Q_PROPERTY(QStringList audioWanted READ audioWanted NOTIFY changed)
    Q_PROPERTY(QStringList audioBlocked READ audioBlocked NOTIFY changed)
    Q_PROPERTY(QStringList subsRequired READ subsRequired NOTIFY changed)
    Q_PROPERTY(bool nativeOk READ nativeOk NOTIFY changed)
public:
    explicit PlaybackSettings(QObject *parent = nullptr);

    bool portrait() const { return _portrait; }
    void setPortrait(bool portrait);
    QString multiviewSubtitle() const;
    bool autoPlayNext() const;
    QString encoding() const;
    QString encodingLabel() const;
    QString sizeText() const;
    bool canShrink() const;
    bool canGrow() const;
    QStringList audioWanted() const;
    QStringList audioBlocked() const;
    QStringList subsRequired() const;
    bool nativeOk() const;

    Q_INVOKABLE void setAutoPlayNext(bool on);
    // An encoding id chosen in the picker.
    Q_INVOKABLE void setEncoding(const QString &id);
    // One step of 0.1 smaller or larger, stored with the whole style.
    Q_INVOKABLE void shrink();
    Q_INVOKABLE void grow();
    // Each stores a copy of the stored preferences with only that field
    // replaced.
    Q_INVOKABLE void setAudioWanted(const QStringList &codes);
    Q_INVOKABLE void setAudioBlocked(const QStringList &codes);
    Q_INVOKABLE void setSubsRequired(const QStringList &codes);
    Q_INVOKABLE void setNativeOk(bool on);

Q_SIGNALS:
    void changed();

private:
    void _step(int direction);

    bool _portrait = false;
};

} // namespace zelvo
