#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace zelvo::test {

// Live channels that tell themselves apart on screen: each stream carries a
// band of its own colour across the top quarter of the picture (its mark),
// above a moving test pattern, so that a window read back shows which
// channel it draws, or none.
class MarkedChannels {
public:
    static constexpr int kCount = 8;

    struct Format {
        QSize size{1280, 720};
        int fps = 25;
        int keyframeEvery = 25; // frames
        int kbps = 2500;
        bool h264 = true; // else MPEG-2 (quicker to make)
    };

    // The transport stream of channel index (0 .. kCount - 1) in dir, made
    // first when missing (H.264 needs libx264); empty with error set when
    // it cannot be made.
    static QString ensure(const QString &dir, int index, const Format &format, QString *error);
    static QColor mark(int index);
    // The channel whose mark the image shows across its top, or -1 (black,
    // another picture, a mix of two). bottomUp: rows as OpenGL reads them.
    static int shown(const QImage &image, bool bottomUp = false);
    // Share of nearly black pixels (every third pixel of every third row).
    static double darkShare(const QImage &image);
};

} // namespace zelvo::test
