#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QStringView>
#include <QUtf8StringView>
#include <vector>

class QIODevice;

namespace zelvo {

// Writes compact JSON text straight into a device, for files too large to
// build as one QJsonDocument first (converted playlists run to hundreds of
// megabytes). Bytes gather in one reused buffer that goes to the device in
// large writes. The caller keeps the structure well formed: keys only
// inside objects, each followed by exactly one value.
class JsonWriter {
public:
    // Without a device everything stays in buffer().
    explicit JsonWriter(QIODevice *device = nullptr);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    void key(QStringView name);
    void key(QUtf8StringView name); // as value(QUtf8StringView)
    void key(QLatin1StringView name);
    void key(qint64 number); // an integer map key, as its decimal text

    void value(QStringView text);
    void value(QLatin1StringView text);
    // UTF-8 text: the same string as the text it decodes to, without the
    // decoding when it is valid UTF-8.
    void value(QUtf8StringView text);
    void value(qint64 number);
    void value(std::nullptr_t);
    // A value that already is JSON text.
    void rawValue(QByteArrayView json);

    // Hands what is buffered to the device. Throws std::runtime_error when
    // the device refuses bytes.
    void flush();

    const QByteArray &buffer() const { return _buffer; }

    // Appends text as a JSON string literal, quotes included: UTF-8 with
    // the escapes JSON requires; an unpaired surrogate becomes U+FFFD so
    // that the output stays valid UTF-8.
    static void appendString(QByteArray &out, QStringView text);
    static void appendString(QByteArray &out, QUtf8StringView text);

private:
    void separate();
    void maybeFlush()
    {
        if (_device && _buffer.size() >= kFlushBytes)
            flush();
    }

    static constexpr qsizetype kFlushBytes = 1 << 20;

    QIODevice *_device;
    QByteArray _buffer;
    // One flag per open container: whether the next member needs a comma.
    std::vector<bool> _needComma;
    bool _afterKey = false;
};

} // namespace zelvo
