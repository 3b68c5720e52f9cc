#include "homenet/net/linesplitter.h"

namespace zelvo {

QStringList LineSplitter::feed(const QByteArray &bytes)
{
    if (_overlong)
        return {};
    return _breaks == Breaks::anyBreak ? feedAnyBreak(bytes) : feedLf(bytes);
}

QStringList LineSplitter::feedAnyBreak(const QByteArray &bytes)
{
    QStringList lines;
    for (const char c : bytes) {
        if (_afterCr) {
            _afterCr = false;
            if (c == '\n')
                continue;
        }
        if (c == '\r' || c == '\n') {
            lines.append(QString::fromUtf8(_pending));
            _pending.clear();
            _afterCr = c == '\r';
        } else {
            _pending.append(c);
            if (_tooLong())
                break;
        }
    }
    return lines;
}

QStringList LineSplitter::feedLf(const QByteArray &bytes)
{
    QStringList lines;
    qsizetype from = 0;
    for (;;) {
        const qsizetype lf = bytes.indexOf('\n', from);
        if (lf < 0)
            break;
        _pending.append(bytes.constData() + from, lf - from);
        if (_tooLong())
            return lines;
        QString line = QString::fromUtf8(_pending);
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        line.truncate(end);
        lines.append(line);
        _pending.clear();
        from = lf + 1;
    }
    _pending.append(bytes.constData() + from, bytes.size() - from);
    _tooLong();
    return lines;
}

bool LineSplitter::_tooLong()
{
    if (_pending.size() <= _maxLine)
        return false;
    _overlong = true;
    _pending = QByteArray();
    return true;
}

} // namespace zelvo
