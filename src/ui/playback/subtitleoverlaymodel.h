#pragma once

#include "data/settings/subtitlestyle.h"
#include "player/subtitles/subtitlecue.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

class MpvPlayer;

// What SubtitleOverlay.qml draws: the player's current subtitle lines
// (repaired when a legacy code page arrived as Latin-1, decided once per
// track) in the user's style, sized to the view.
class SubtitleOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(QString encoding READ encoding WRITE setEncoding NOTIFY encodingChanged)
    // The style in its stored JSON form; {} is the default style.
    Q_PROPERTY(QVariantMap style READ style WRITE setStyle NOTIFY styleChanged)
    Q_PROPERTY(QString hint READ hint WRITE setHint NOTIFY hintChanged)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY layoutChanged)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY layoutChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString decidedCodepage READ decidedCodepage NOTIFY textChanged)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY layoutChanged)
    Q_PROPERTY(int weight READ weight NOTIFY styleChanged)
    Q_PROPERTY(QColor color READ color NOTIFY styleChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY styleChanged)
    Q_PROPERTY(QColor outlineColor READ outlineColor NOTIFY styleChanged)
    Q_PROPERTY(QVariantList shadows READ shadows NOTIFY styleChanged)
public:
    explicit SubtitleOverlayModel(QObject *parent = nullptr);
    ~SubtitleOverlayModel() override;

    QObject *player() const;
    void setPlayer(QObject *player);
    QString encoding() const { return _cue.encoding(); }
    void setEncoding(const QString &encoding);
    QVariantMap style() const;
    void setStyle(const QVariantMap &style);
    void setSubtitleStyle(const SubtitleStyle &style);
    QString hint() const { return _hint; }
    void setHint(const QString &hint);
    double viewWidth() const { return _width; }
    void setViewWidth(double width);
    double viewHeight() const { return _height; }
    void setViewHeight(double height);

    QString text() const { return _text; }
    QString decidedCodepage() const { return _cue.decided().value_or(QString()); }
    double fontSize() const;
    int weight() const { return _textStyle.weight; }
    QColor color() const;
    // Transparent without a background.
    QColor backgroundColor() const;
    QColor outlineColor() const;
    // Offsets of the outline copies; empty without an outline.
    QVariantList shadows() const;

    // Puts this overlay over the television engine's picture, with the
    // subtitle style and encoding of the settings (the defaults while no
    // settings store is loaded).
    static void installForTelevision();

signals:
    void playerChanged();
    void encodingChanged();
    void styleChanged();
    void hintChanged();
    void layoutChanged();
    void textChanged();

private:
    void follow();
    void takeLines();
    void trackMayHaveChanged();
    void refresh();

    QPointer<MpvPlayer> _player;
    QList<QMetaObject::Connection> _subscriptions;
    SubtitleCueText _cue;
    SubtitleStyle _style;
    SubtitleTextStyle _textStyle;
    QStringList _lines;
    QString _text;
    QString _hint;
    std::optional<QString> _trackId;
    double _width = 0;
    double _height = 0;
};

} // namespace zelvo
