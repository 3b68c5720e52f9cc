#pragma once

#include "data/settings/subtitlestyle.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

// The text the overlay draws for the player's current subtitle lines.
// Embedded text tracks in a legacy code page reach us read as Latin-1:
// the first lines that look so decide the code page for the track, and
// every later line is read again through it.
class SubtitleCueText {
public:
    // "auto", "utf-8" or a code-page id.
    explicit SubtitleCueText(QString encoding = QStringLiteral("auto")) : _encoding(std::move(encoding)) {}

    QString encoding() const { return _encoding; }
    // Another encoding, or another track: the code page is decided again.
    void setEncoding(const QString &encoding);
    void forget() { _decided.reset(); }
    std::optional<QString> decided() const { return _decided; }

    // hint: the interface language's code.
    QString text(const QStringList &lines, const std::optional<QString> &hint);

private:
    QString _encoding;
    std::optional<QString> _decided;
};

// What a subtitle style draws with, at a base size in logical pixels.
struct SubtitleTextStyle {
    struct Shadow {
        QPointF offset;
        double blur = 1;
        quint32 color = 0;
    };
    double fontSize = 32;
    quint32 color = 0xFFFFFFFF;
    std::optional<quint32> background; // none when its alpha is 0
    int weight = 600;
    double lineHeight = 1.4 * 32;
    QList<Shadow> shadows;
};

SubtitleTextStyle textStyle(const SubtitleStyle &style, double baseSize = 32);

// Text shrinks with the square root of the area below full HD and never
// grows above it.
double subtitleViewScale(double width, double height);

} // namespace zelvo
