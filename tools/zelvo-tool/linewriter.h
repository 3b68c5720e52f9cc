#pragma once

#include <QByteArray>
#include <QStringView>
#include <cstdio>

namespace zelvo::tool {

// Tab-separated records on a stdio stream. Output for a large account runs to
// hundreds of megabytes, so it is encoded straight into one buffer and
// written in large chunks.
class LineWriter {
public:
    explicit LineWriter(std::FILE *out);

    // One field, UTF-8; a TAB, CR or LF inside it becomes one space so that
    // every record stays one line with a fixed number of fields.
    LineWriter &field(QStringView text);
    LineWriter &field(const char *ascii);
    LineWriter &number(qint64 value);
    LineWriter &fixed3(double value);
    LineWriter &tab();
    LineWriter &comma();
    LineWriter &slash();
    LineWriter &endLine();

    // Writes what is left; false when any write failed.
    bool finish();

private:
    void raw(const char *data, qsizetype size);
    void flushIfFull();
    void flush();

    std::FILE *_out;
    QByteArray _buffer;
    bool _failed = false;
};

} // namespace zelvo::tool
