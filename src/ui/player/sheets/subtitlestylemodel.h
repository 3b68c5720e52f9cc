#pragma once

#include "data/settings/subtitlestyle.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The subtitle style sheet's state. It keeps no copy of the style: every
// read is the stored one, and every change is stored at once under
// "subtitleStyle".
class SubtitleStyleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // {color (ARGB number), qcolor, selected, isNone, label} per swatch.
    Q_PROPERTY(QVariantList textSwatches READ textSwatches NOTIFY changed)
    Q_PROPERTY(QVariantList backgroundSwatches READ backgroundSwatches NOTIFY changed)
    Q_PROPERTY(QString scaleText READ scaleText NOTIFY changed)
    Q_PROPERTY(bool canSmaller READ canSmaller NOTIFY changed)
    Q_PROPERTY(bool canLarger READ canLarger NOTIFY changed)
    Q_PROPERTY(bool outline READ outline NOTIFY changed)
    Q_PROPERTY(bool bold READ bold NOTIFY changed)
    // The preview's text: base size 22 × scale, colours, weight.
    Q_PROPERTY(double previewFontSize READ previewFontSize NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY changed)
    Q_PROPERTY(QColor outlineColor READ outlineColor NOTIFY changed)
    Q_PROPERTY(int fontWeight READ fontWeight NOTIFY changed)
public:
    static constexpr double kPreviewBase = 22;

    explicit SubtitleStyleModel(QObject *parent = nullptr);

    static const QList<quint32> &textColors();
    static const QList<quint32> &backgroundColors();
    // The low 24 bits as six upper-case hexadecimal digits.
    static QString hex(quint32 argb);
    // A tenth up or down, kept to one decimal: ten steps land exactly on
    // the limits (which the stored style then clamps to).
    static double steppedScale(double scale, int direction);

    SubtitleStyle style() const;
    QVariantList textSwatches() const;
    QVariantList backgroundSwatches() const;
    QString scaleText() const;
    bool canSmaller() const { return style().scale > SubtitleStyle::kMinScale; }
    bool canLarger() const { return style().scale < SubtitleStyle::kMaxScale; }
    bool outline() const { return style().outline; }
    bool bold() const { return style().bold; }
    double previewFontSize() const;
    QColor textColor() const;
    QColor backgroundColor() const;
    QColor outlineColor() const;
    int fontWeight() const;

    // Colours as ARGB numbers (QML hands them over as doubles).
    Q_INVOKABLE void pickText(double argb);
    Q_INVOKABLE void pickBackground(double argb);
    Q_INVOKABLE void stepScale(int direction);
    Q_INVOKABLE void setOutline(bool on);
    Q_INVOKABLE void setBold(bool on);
    Q_INVOKABLE void reset();

signals:
    void changed();

private:
    void _update(const SubtitleStyle &style);
    QVariantList _swatches(const QList<quint32> &colors, quint32 selected, const QString &noneLabel) const;
};

} // namespace zelvo
