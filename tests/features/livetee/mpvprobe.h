/*
 * Plays a stream in libmpv and tells a test how far it got. The constructor sets up the handle,
 * load() queues a URL, and playFor() then polls until the position has moved on far enough. Both
 * playFor() and the destructor empty mpv's event queue through drain(), which turns events into
 * the position, the end and idle flags and the error list, so new events show up only while one of
 * them runs.
 */
#pragma once

// Real libmpv without video or audio output, opening a URL while the test's
// event loop keeps running (the relay under test lives on it).
#include <QElapsedTimer>
#include <QStringList>
#include <QTest>

#include <mpv/client.h>

#include <clocale>

namespace zelvo::test {

class MpvProbe {
public:
    MpvProbe()
    {
        // libmpv needs the C numeric locale and mpv_create() can fail without it, so this comes
        // first.
        std::setlocale(LC_NUMERIC, "C");
        _h = mpv_create();
        if (!_h)
            return;
        for (const auto &[name, value] : {std::pair{"vo", "null"}, {"ao", "null"}, {"config", "no"},
                                          {"terminal", "no"}, {"ytdl", "no"}, {"input-default-bindings", "no"}})
            mpv_set_option_string(_h, name, value);
        mpv_request_log_messages(_h, "error");
        mpv_initialize(_h);
        mpv_observe_property(_h, 1, "time-pos", MPV_FORMAT_DOUBLE);
    }
    ~MpvProbe()
    {
        if (!_h)
            return;
        // Stop first, serving the relay meanwhile, so that no read of mpv's
        // waits on this thread while it is torn down.
        const char *stop[] = {"stop", nullptr};
        mpv_command_async(_h, 0, stop);
        QElapsedTimer clock;
        clock.start();
        while (!_idle && clock.elapsed() < 3000) {
            drain();
            QTest::qWait(10);
        }
        mpv_terminate_destroy(_h);
    }
    // Ask this before load() or playFor(), which use the handle without checking it.
    bool isValid() const { return _h != nullptr; }

    void load(const QString &url)
    {
        const QByteArray u = url.toUtf8();
        const char *cmd[] = {"loadfile", u.constData(), nullptr};
        _idle = false;
        mpv_command_async(_h, 0, cmd);
    }

    // Until playback has advanced by seconds; false on an end or timeout.
    bool playFor(double seconds, int ms = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        // Timestamps need not start at 0, so progress counts from the first position seen: from
        // 5.0, playFor(2) succeeds at 7.0.
        double first = -1;
        while (clock.elapsed() < ms) {
            drain();
            if (_ended)
                return false;
            if (_position >= 0 && first < 0)
                first = _position;
            if (first >= 0 && _position - first >= seconds)
                return true;
            QTest::qWait(10);
        }
        return false;
    }
    double position() const { return _position; }
    const QStringList &errors() const { return _errors; }

private:
    void drain()
    {
        for (;;) {
            // With a timeout of 0 this returns at once, giving MPV_EVENT_NONE when the queue is
            // empty. The event's data is valid only until the next call, so what is kept is copied
            // out.
            mpv_event *event = mpv_wait_event(_h, 0);
            switch (event->event_id) {
            case MPV_EVENT_NONE:
                return;
            case MPV_EVENT_PROPERTY_CHANGE: {
                auto *property = static_cast<mpv_event_property *>(event->data);
                // While the property has no value the event comes with another format, and its
                // data must not be read as a double.
                if (property->format == MPV_FORMAT_DOUBLE)
                    _position = *static_cast<double *>(property->data);
                break;
            }
            case MPV_EVENT_LOG_MESSAGE: {
                auto *message = static_cast<mpv_event_log_message *>(event->data);
                _errors.append(QString::fromUtf8(message->prefix) + QStringLiteral(": ") + QString::fromUtf8(message->text).trimmed());
                break;
            }
            case MPV_EVENT_END_FILE:
                _ended = true;
                break;
            case MPV_EVENT_IDLE:
                _idle = true;
                break;
            default:
                break;
            }
        }
    }

    mpv_handle *_h = nullptr;
    double _position = -1;
    bool _ended = false;
    bool _idle = false;
    QStringList _errors;
};

} // namespace zelvo::test
