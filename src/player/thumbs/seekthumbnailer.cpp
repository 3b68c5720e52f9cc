/*
 * Turns scrub positions into spaced-out grabs from a second player. request stores the newest
 * position and starts the opening, maybeCapture decides whether to grab now or set a timer, and
 * capture waits for the opening, grabs and hands the picture on. Positions that arrive during a
 * grab overwrite each other in _wanted, so only the last one is grabbed next. The engine can be
 * replaced during a wait, so capture compares it with the one it began with.
 */
#include "player/thumbs/seekthumbnailer.h"

#include <QPointer>

#include <algorithm>

namespace zelvo {

SeekThumbnailer::SeekThumbnailer(Settings settings, QObject *parent) : QObject(parent), _settings(std::move(settings))
{
}

SeekThumbnailer::~SeekThumbnailer()
{
    dispose();
}

void SeekThumbnailer::request(const QString &url, double positionSeconds)
{
    if (_disposed)
        return;
    // A drag that begins before the release is due keeps the player open.
    _release.reset();
    if (_url != url) {
        _url = url;
        reset();
    }
    const qint64 now = _settings.clock.now();
    if (!_scrubStart)
        _scrubStart = now;
    _lastRequestAt = now;
    _wanted = positionSeconds;
    // Opened while the first grab still waits for its moment, so that the
    // first picture comes soon after it.
    ensureEngine();
    maybeCapture();
}

void SeekThumbnailer::ensureEngine()
{
    if (_disposed || !_url)
        return;
    if (!_engine)
        _engine = _settings.engineFactory();
    // Kept after the opening has ended, so later grabs of the same engine find its result and do
    // not open it again.
    if (!_opening) {
        _opening = OneShot<bool>();
        runOpening(_engine, *_url, *_opening);
    }
}

void SeekThumbnailer::endScrub()
{
    if (_disposed)
        return;
    _retry.reset();
    _wanted.reset();
    _scrubStart.reset();
    _lastRequestAt.reset();
    _firstGrabDone = false;
    _release = _settings.clock.start(_settings.releaseMs, [this] {
        _release.reset();
        reset();
        _url.reset();
    });
}

void SeekThumbnailer::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    _retry.reset();
    _release.reset();
    _opening.reset();
    if (const std::shared_ptr<SeekThumbEngine> engine = std::exchange(_engine, nullptr))
        engine->dispose();
}

void SeekThumbnailer::maybeCapture()
{
    if (_disposed || _capturing || !_wanted)
        return;
    const qint64 now = _settings.clock.now();
    // With the last grab at 1,000 ms and now at 1,100, 234 ms remain.
    qint64 wait = _lastGrabAt ? _settings.grabIntervalMs - (now - *_lastGrabAt) : 0;
    if (!_firstGrabDone && _scrubStart && _lastRequestAt) {
        // A short drag waits for quiet after it, a long one not longer
        // than one grab interval.
        const qint64 due = std::min(*_lastRequestAt + _settings.settleMs, *_scrubStart + _settings.grabIntervalMs);
        // A drag from 0 ms with one request is due at 150 ms; with requests still coming at 300 ms
        // it is due at 334, not 450.
        wait = std::max(wait, due - now);
    }
    if (wait > 0) {
        retryIn(int(wait));
        return;
    }
    if (_settings.busy && _settings.busy()) {
        retryIn(_settings.retryMs);
        return;
    }
    _retry.reset();
    capture(*_wanted);
}

void SeekThumbnailer::retryIn(int ms)
{
    _retry = _settings.clock.start(ms, [this] {
        _retry.reset();
        maybeCapture();
    });
}

QCoro::Task<> SeekThumbnailer::capture(double positionSeconds)
{
    if (!_url)
        co_return;
    const QString url = *_url;
    _capturing = true;
    _lastGrabAt = _settings.clock.now();
    _firstGrabDone = true;
    // Cleared before the waits, so that a value found at the end is a newer request.
    _wanted.reset();
    QPointer<SeekThumbnailer> self(this);

    ensureEngine();
    const std::shared_ptr<SeekThumbEngine> engine = _engine;
    // Copied, since reset or dispose may clear the member during the wait.
    const OneShot<bool> opening = *_opening;
    const std::optional<bool> opened = co_await opening.wait();
    if (!self)
        co_return;
    std::optional<QByteArray> picture;
    if (!opened.value_or(false)) {
        // The next grab opens it again.
        if (_engine == engine) {
            _engine.reset();
            _opening.reset();
            engine->dispose();
        }
    } else if (_engine == engine) {
        picture = co_await engine->grab(positionSeconds);
        if (!self)
            co_return;
    }
    _capturing = false;
    if (_disposed)
        co_return;
    // A picture of another URL than the one now scrubbed is dropped.
    if (picture && _url == url && _settings.onThumbnail) {
        _settings.onThumbnail(*picture);
        // The receiver may have destroyed this object.
        if (!self)
            co_return;
    }
    // A request that came meanwhile, for this URL or a new one, waited for
    // this grab: it runs now.
    if (_wanted)
        maybeCapture();
}

// Static and given copies, so it can finish after the thumbnailer is gone or has moved on to
// another engine.
QCoro::Task<> SeekThumbnailer::runOpening(std::shared_ptr<SeekThumbEngine> engine, QString url, OneShot<bool> opened)
{
    try {
        co_await engine->open(url);
        opened.finish(true);
    } catch (...) {
        opened.finish(false);
    }
}

// Leaves _capturing alone: a grab under way clears it itself when it ends.
void SeekThumbnailer::reset()
{
    _retry.reset();
    _wanted.reset();
    _lastGrabAt.reset();
    _opening.reset();
    if (const std::shared_ptr<SeekThumbEngine> engine = std::exchange(_engine, nullptr))
        engine->dispose();
}

} // namespace zelvo
