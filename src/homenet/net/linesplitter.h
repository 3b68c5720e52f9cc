#pragma once

#include "homenet/net/listinglimits.h"

#include <QByteArray>
#include <QStringList>

namespace zelvo {

// Cuts a byte stream into text lines. Lines are decoded whole, so a UTF-8
// sequence cut between two reads is never damaged. A line longer than
// `maxLine` bytes stops it for good: the peer is not speaking a line protocol.
class LineSplitter {
public:
    enum class Breaks {
        // A line ends at LF, at CR LF or at a lone CR (the FTP client).
        anyBreak,
        // A line ends at LF; white space at its end, CR included, is removed
        // (the FTP uploader).
        lfTrimEnd,
    };

    explicit LineSplitter(Breaks breaks, qsizetype maxLine = listing::maxLineBytes)
        : _breaks(breaks)
        , _maxLine(maxLine)
    {
    }

    // The lines that `bytes` completes, in order; once overlong, none.
    QStringList feed(const QByteArray &bytes);
    // A line went past the limit; what it held is dropped.
    bool overlong() const { return _overlong; }

private:
    QStringList feedAnyBreak(const QByteArray &bytes);
    QStringList feedLf(const QByteArray &bytes);

    bool _tooLong();

    Breaks _breaks;
    qsizetype _maxLine;
    bool _overlong = false;
    QByteArray _pending;
    bool _afterCr = false; // the last line ended at a CR: a LF right after it belongs to it
};

} // namespace zelvo
