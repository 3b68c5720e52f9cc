#pragma once

#include <QByteArray>
#include <QStringList>

namespace zelvo {

// Cuts a byte stream into text lines. Lines are decoded whole, so a UTF-8
// sequence cut between two reads is never damaged.
class LineSplitter {
public:
    enum class Breaks {
        // A line ends at LF, at CR LF or at a lone CR (the FTP client).
        anyBreak,
        // A line ends at LF; white space at its end, CR included, is removed
        // (the FTP uploader).
        lfTrimEnd,
    };

    explicit LineSplitter(Breaks breaks)
        : _breaks(breaks)
    {
    }

    // The lines that `bytes` completes, in order.
    QStringList feed(const QByteArray &bytes);

private:
    QStringList feedAnyBreak(const QByteArray &bytes);
    QStringList feedLf(const QByteArray &bytes);

    Breaks _breaks;
    QByteArray _pending;
    bool _afterCr = false; // the last line ended at a CR: a LF right after it belongs to it
};

} // namespace zelvo
