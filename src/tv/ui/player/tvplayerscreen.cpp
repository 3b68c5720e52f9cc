#include "tv/ui/player/tvplayerscreen.h"

#include "core/lifecyclelistener.h"
#include "data/settings/settingsstore.h"
#include "data/sources/iptvsource.h"
#include "data/userstore/userstore.h"
#include "features/downloads/downloadhold.h"
#include "features/mediasources/tv/tvmediaresume.h"
#include "l10n/applocalizationsdelegate.h"
#include "player/platform/keepawake.h"
#include "player/screens/streaminforows.h"
#include "player/slots/tvvideo.h"
#include "state/appstate.h"
#include "state/platformkind.h"
#include "tv/downloads/tvdownloadsadapter.h"
#include "tv/ui/kit/focus/tvfocusnav.h"
#include "tv/ui/player/tvplayeropen.h"
#include "tv/ui/shell/tvruntime.h"
#include "tv/ui/shell/tvshell.h"

#include <QDateTime>

#include <cmath>

using namespace std::chrono;

namespace zelvo {

namespace {

qint64 msOf(std::optional<double> seconds)
{
    return seconds && std::isfinite(*seconds) ? qint64(std::llround(*seconds * 1000.0)) : 0;
}

} // namespace

TvPlayerInputs TvPlayerInputs::fromRequest(const TvPlayerRequest &request)
{
    TvPlayerInputs in;
    if (request.item && request.item->section == Section::live) {
        in.channel = std::static_pointer_cast<const Channel>(request.item);
        in.channels = request.channels;
    } else {
        in.item = request.item;
    }
    in.episode = request.episode;
    in.episodes = request.episodes;
    in.start = milliseconds(request.startMs);
    in.vodQueue = request.queue;
    return in;
}

TvPlayerScreen::TvPlayerScreen(QObject *parent)
    : QObject(parent), _store(AppState::instance().userStore())
{
    _saveTimer.setInterval(5000);
    _tickTimer.setInterval(1000);
    _pauseTimer.setSingleShot(true);
    _pauseTimer.setInterval(300);
    _spinnerTimer.setSingleShot(true);
    _spinnerTimer.setInterval(400);
    _hideTimer.setSingleShot(true);
    connect(&_saveTimer, &QTimer::timeout, this, [this] { _saveProgress(); });
    connect(&_tickTimer, &QTimer::timeout, this, [this] { _tick(); });
    connect(&_spinnerTimer, &QTimer::timeout, this, [this] {
        _spinner = true;
        _rebuild();
    });
    connect(&_pauseTimer, &QTimer::timeout, this, [this] {
        if (mounted() && paused() && !(_video && _video->completed()) && !_scanning()) {
            _pinOverlay();
            _rebuild();
        }
    });
}

TvPlayerScreen::~TvPlayerScreen()
{
    tearDown();
}

void TvPlayerScreen::setView(QQuickItem *view)
{
    if (view == _view)
        return;
    _view = view;
    _hadView = _hadView || view;
    Q_EMIT viewChanged();
}

void TvPlayerScreen::setRequest(const QVariant &request)
{
    _request = request;
    if (request.canConvert<TvPlayerRequest>())
        _in = TvPlayerInputs::fromRequest(request.value<TvPlayerRequest>());
}

void TvPlayerScreen::setInputs(TvPlayerInputs inputs)
{
    _in = std::move(inputs);
}

void TvPlayerScreen::componentComplete()
{
    setUp();
}

TvPlayerScreen::Mode TvPlayerScreen::mode() const
{
    if (_channel || (!_setUpDone && _in.channel))
        return Mode::live;
    if (_fileUrl || (!_setUpDone && _in.fileUrl))
        return Mode::file;
    return Mode::vod;
}

bool TvPlayerScreen::failed() const
{
    if (_noAccount)
        return true;
    if (live())
        return _liveFailed;
    return _vodFailed || _endedEarly;
}

bool TvPlayerScreen::paused() const
{
    if (failed())
        return false;
    if (live())
        return _livePaused();
    if (_userPaused)
        return true;
    return _started && !_opening && _video && !_video->playing() && !_video->buffering() && !_video->completed();
}

bool TvPlayerScreen::recordHistory() const
{
    return AppState::instance().hasSettings() && AppState::instance().settings().recordHistory();
}

void TvPlayerScreen::_afterFrame(std::function<void()> then)
{
    QPointer<TvPlayerScreen> self(this);
    auto guarded = [self, then = std::move(then)] {
        if (self && self->mounted())
            then();
    };
    if (_view && _view->window())
        tvAfterNextFrame(_view, guarded);
    else
        QTimer::singleShot(0, this, guarded);
}

void TvPlayerScreen::setUp()
{
    if (_setUpDone || _tornDown)
        return;
    // 1.
    _channel = _in.channel;
    _channels = _in.channels;
    _item = _in.item;
    _episode = _in.episode;
    _playlist = _in.episodes;
    _queue = _in.vodQueue;
    _fileUrl = _in.fileUrl;
    _fileTitle = _in.fileTitle;
    _resumeKey = _in.resumeKey;
    _setUpDone = true;
    // 2.
    const bool adopted = _in.adoptedVideo != nullptr;
    if (adopted)
        _video.reset(_in.adoptedVideo);
    else if (tvVideoFactory())
        _video = tvVideoFactory()(mode() == Mode::file);
    if (_video) {
        connect(_video.get(), &TvVideo::changed, this, &TvPlayerScreen::_onVideo);
        if (_pictureHost)
            _video->view(_pictureHost);
    }
    // 3.
    if (_video && !adopted) {
        const double volume = AppState::instance().hasSettings() ? AppState::instance().settings().playerVolume() : 100;
        _video->setVolume(std::clamp(volume, 1.0, 100.0) / 100.0);
    }
    // 4.
    KeepAwake::instance().hold(this);
    // 5.
    if (!adopted)
        TvShell::instance().closeMini();
    // 6.
    const milliseconds start = _in.start;
    _afterFrame([this, adopted, start] {
        if (live()) {
            _openChannel(_channel);
        } else if (adopted) {
            _adoptVod();
        } else {
            _openVod(start);
        }
    });
    // 7.
    _saveTimer.start();
    _tickTimer.start();
    // 8. The desktop build has no background of its own.
    if (platformKind() != QLatin1String("desktop")) {
        _lifecycle = std::make_unique<LifecycleListener>([this] { _onAppHidden(); }, [] {}, [this] { _onAppShown(); });
    }
    // 9 (recorder and adult lock) comes with their parts.
}

void TvPlayerScreen::tearDown()
{
    if (!_setUpDone || _tornDown)
        return;
    // 1.
    _letGo();
    if (_lifecycle) {
        _lifecycle->dispose();
        _lifecycle.reset();
    }
    // 2.
    _saveProgress();
    teardownTrace << QStringLiteral("saved");
    _tornDown = true;
    // 3. Lists that show progress and recent titles reload.
    if (_store) {
        _store->stepHistory();
        teardownTrace << QStringLiteral("history");
    }
    // 4.
    for (QTimer *timer : {&_hideTimer, &_saveTimer, &_tickTimer, &_spinnerTimer, &_pauseTimer})
        timer->stop();
    // 5.
    ++_fileGen;
    // 6.
    if (_video)
        disconnect(_video.get(), nullptr, this, nullptr);
    // 7. The recorder lets go of this engine (with the recorder's part).
    teardownTrace << QStringLiteral("recorder");
    // 8.
    if (_video) {
        _video->dispose();
        _video.reset();
        teardownTrace << QStringLiteral("disposed");
    }
    // 9 and 10: nothing pending, retired or subscribed without the later parts.
    // 11.
    KeepAwake::instance().release(this);
    teardownTrace << QStringLiteral("awake");
    if (_heldDownloads) {
        _heldDownloads = false;
        if (TvDownloadsAdapter *downloads = tvDownloads())
            downloads->resumeAfterPlayback();
        teardownTrace << QStringLiteral("downloads");
    }
}

QCoro::Task<void> TvPlayerScreen::_openStream(QString url, bool live, std::optional<milliseconds> start)
{
    // 1.
    const int gen = ++_openGen;
    _opening = true;
    // 2.
    _resetTracking(start.value_or(milliseconds(0)));
    _updateSpinner();
    // 3. The recorder's live address comes with the recorder's part.
    // 4. Failures are found by the tick.
    QPointer<TvPlayerScreen> self(this);
    QPointer<TvVideo> video(_video.get());
    if (video) {
        std::optional<double> at;
        if (start)
            at = double(start->count()) / 1000.0;
        try {
            co_await video->open(url, live, at);
        } catch (...) {
        }
    }
    // 5.
    if (!self || gen != self->_openGen)
        co_return;
    self->_opening = false;
    if (!self->mounted())
        co_return;
    self->_updateSpinner();
    if ((self->_hidden || self->_pinCover) && self->_video) {
        if (live) {
            self->_stoppedLive = true;
            self->_video->stop();
        } else {
            self->_userPaused = true;
            self->_video->pause();
        }
    }
}

void TvPlayerScreen::_resetTracking(milliseconds start)
{
    _lastAdvance = _furthest = start;
    _started = false;
    _stallTicks = _errorTicks = 0;
    _vodFailed = _endedEarly = _completedSeen = _userPaused = false;
}

void TvPlayerScreen::_trackPosition()
{
    if (_opening || !_video)
        return;
    const milliseconds position(msOf(_video->position()));
    if (position - _lastAdvance > milliseconds(300)) {
        _lastAdvance = position;
        _started = true;
        _stallTicks = 0;
        _furthest = std::max(_furthest, position);
    } else if (_lastAdvance - position > seconds(2)) {
        _lastAdvance = position;
    }
}

void TvPlayerScreen::_openVod(milliseconds start, bool record)
{
    // 1.
    _tracksApplied = false;
    // 2.
    const std::optional<QString> url = _vodUrl();
    if (!url) {
        _setNoAccount();
        return;
    }
    // 3.
    if (record && _item && mode() == Mode::vod) {
        if (_episode && _item->section == Section::series && _store) {
            const auto &series = static_cast<const Series &>(*_item);
            _store->setSeriesPointer(series.seriesId, _episode->id, _episode->season, _episode->number);
        }
        if (recordHistory() && _store) {
            RecentEntry entry;
            entry.key = _item->key;
            entry.at = QDateTime::currentMSecsSinceEpoch();
            if (_episode) {
                entry.episodeId = _episode->id;
                entry.episodeLabel = tvEpisodeLabel(*_episode);
            }
            _store->addRecent(entry);
        }
    }
    // 4.
    _lastSavedMs = start > milliseconds(0) ? std::optional<qint64>(start.count()) : std::nullopt;
    // 5. The up-next schedule resets with its part.
    // 6.
    _openStream(*url, false, start > milliseconds(0) ? std::optional<milliseconds>(start) : std::nullopt);
    _resetSubDelay();
    // 7.
    if (mode() == Mode::file)
        _loadFileSubtitles(_fileTitle);
    // 8.
    _openQuietly();
}

std::optional<QString> TvPlayerScreen::_vodUrl()
{
    if (mode() == Mode::file)
        return _fileUrl;
    if (std::optional<QString> local = tvLocalCopy(_item, _episode))
        return local;
    IptvSource *source = AppState::instance().source();
    if (!source || !_item)
        return std::nullopt;
    _holdDownloadsForStream();
    if (_episode)
        return source->episodeUrl(_episode->id, _episode->extension);
    if (_item->section != Section::movies)
        return std::nullopt;
    const auto &movie = static_cast<const Movie &>(*_item);
    return source->movieUrl(movie.streamId, movie.extension);
}

void TvPlayerScreen::_holdDownloadsForStream()
{
    if (_holdAsked)
        return;
    _holdAsked = true;
    TvDownloadsAdapter *downloads = tvDownloads();
    if (!downloads || _heldDownloads)
        return;
    // Only an account that allows exactly one connection: none given is no
    // known limit.
    if (!isSingleConnection(AppState::instance().accountInfo()))
        return;
    if (!downloads->hasActive())
        return;
    _heldDownloads = true;
    downloads->pauseForPlayback();
}

void TvPlayerScreen::_play(const PlayerPick &pick)
{
    if (!pick.item)
        return;
    if (pick.item->section == Section::live) {
        if (!pick.channels.isEmpty()) {
            _channels.clear();
            for (const ChannelPtr &channel : pick.channels)
                _channels.append(channel);
        }
        const bool same = _channel && _channel->key == pick.item->key;
        const bool running = _video && (_opening || _reconnecting || _video->playing() || _video->buffering());
        if (same && !failed() && running)
            return;
        _openChannel(std::static_pointer_cast<const Channel>(pick.item));
        return;
    }
    if (live())
        return;
    const bool sameItem = _item && _item->key == pick.item->key;
    const bool sameEpisode = (!_episode && !pick.episode) || (_episode && pick.episode && _episode->id == pick.episode->id);
    if (sameItem && sameEpisode && !failed())
        return;
    _saveProgress();
    _cancelNextUp();
    _item = pick.item;
    _episode = pick.episode;
    _playlist = pick.episodes;
    _queue = pick.queue;
    _openVod(pick.start);
}

void TvPlayerScreen::_switchTo(const TvNext &next, bool watched)
{
    // 1.
    _saveProgress(watched);
    // 2. The next-file step comes with the end-of-title part.
    if (next.fileQueue)
        return;
    // 3.
    std::optional<Progress> stored;
    if (_store && next.item)
        stored = _store->progress(next.episode ? QStringLiteral("ep:") + next.episode->id : next.item->key);
    if (next.item.get() != _item.get())
        _playlist.clear();
    _item = next.item;
    _episode = next.episode;
    _queue = next.queue;
    const bool resume = stored && stored->positionMs > 15000 && !stored->finished();
    _openVod(resume ? milliseconds(stored->positionMs) : milliseconds(0));
    // 4.
    if (_playerFocus)
        _playerFocus->forceActiveFocus();
}

void TvPlayerScreen::_onVideo()
{
    if (!mounted() || !_video)
        return;
    // 1.
    _trackPosition();
    // 2. The busy source mark comes with the variant switch.
    // 3.
    if (!live() && _video->completed() && !_completedSeen && !_opening) {
        _completedSeen = true;
        _onCompleted();
    }
    // 4.
    _checkUpNext();
    // 5. The recorder's replay flag comes with the recorder's part.
    // 6.
    const bool playing = _video->playing();
    if (playing != _wasPlaying) {
        _wasPlaying = playing;
        if (playing) {
            _userPaused = false;
            if (_sleptOut) {
                _sleptOut = false;
                KeepAwake::instance().hold(this);
            }
            _pauseTimer.stop();
            if (_controlsShown)
                _armHide();
        } else if (paused()) {
            if (_userPaused || _scanning())
                _pinOverlay();
            else
                _pauseTimer.start();
        }
    }
    // 7.
    _autoTracks();
    _updateSpinner();
    _rebuild();
}

void TvPlayerScreen::_updateSpinner()
{
    const bool waiting = _opening || _reconnecting || (_video && _video->buffering())
        || !(_started || (_video && _video->playing()) || (_video && _video->error()));
    const bool wanted = !failed() && !_nextCardShown && waiting;
    if (!wanted) {
        _spinnerTimer.stop();
        if (_spinner) {
            _spinner = false;
            _rebuild();
        }
        return;
    }
    if (!_spinner && !_spinnerTimer.isActive())
        _spinnerTimer.start();
}

void TvPlayerScreen::_tick()
{
    // 1.
    if (!mounted() || _hidden || !_video)
        return;
    // 2. The PIN hold comes with its part.
    if (_pinCover)
        return;
    // 3 to 5: the recorder's notes come with the recorder's part.
    // 6.
    _trackPosition();
    ++_stallTicks;
    _updateSpinner();
    // 7.
    if (_noAccount || _opening)
        return;
    // 8.
    if (live()) {
        if (_reconnecting || _liveFailed || _sleptOut || _livePaused())
            return;
        _errorTicks = _video->error() ? _errorTicks + 1 : 0;
        const bool buffering = _video->buffering();
        const bool stalled = _started && (_video->playing() || buffering) && _stallTicks >= (buffering ? 10 : 8);
        if (_video->completed() || (_errorTicks >= 3 && _stallTicks >= 3) || stalled)
            _reconnectLive();
        return;
    }
    // 9.
    if (_vodFailed || _endedEarly || _video->completed())
        return;
    if (!_video->error() || _video->playing() || _userPaused)
        _errorTicks = 0;
    else if (!_started || _stallTicks >= 5)
        ++_errorTicks;
    else
        _errorTicks = 0;
    if (_errorTicks >= 3) {
        _vodFailed = true;
        _onFailed();
    }
}

void TvPlayerScreen::_saveProgress(bool watched)
{
    // 1.
    if (live() || _opening || _noAccount || !_video)
        return;
    // 2.
    const qint64 duration = msOf(_video->duration());
    const qint64 position = watched ? duration : msOf(_video->position());
    if (duration <= 0 || position <= 0)
        return;
    // 3.
    if (_lastSavedMs && std::abs(*_lastSavedMs - position) < 1000)
        return;
    _lastSavedMs = position;
    // 4.
    tvSaveProgressOf(_store, mode() == Mode::file, _resumeKey, _item, _episode, position, duration);
}

void TvPlayerScreen::_onAppHidden()
{
    _hidden = true;
    _saveProgress();
}

void TvPlayerScreen::_onAppShown()
{
    _hidden = false;
}

void TvPlayerScreen::_onFailed()
{
    if (!mounted())
        return;
    _hideTimer.stop();
    _cancelNextUp();
    _controlsShown = true;
    _overlayGone = false;
    _updateSpinner();
    _rebuild();
    _afterFrame([this] {
        if (failed())
            Q_EMIT focusCard();
    });
}

void TvPlayerScreen::_setNoAccount()
{
    _noAccount = true;
    _onFailed();
}

void TvPlayerScreen::_retry()
{
    if (live()) {
        _reconnectLive();
    } else {
        _openVod(_furthest > milliseconds(0) ? _furthest : milliseconds(0), false);
    }
    _rebuild();
    if (_playerFocus)
        _playerFocus->forceActiveFocus();
}

void TvPlayerScreen::_exit()
{
    if (mounted())
        Q_EMIT exitRequested();
}

void TvPlayerScreen::cardAction(const QString &id)
{
    if (id == QLatin1String("retry"))
        _retry();
    else if (id == QLatin1String("leave"))
        _exit();
    // "source" and "list" open panels of the live part.
}

void TvPlayerScreen::showPicture(QQuickItem *host)
{
    _pictureHost = host;
    if (host && _video)
        _video->view(host);
}

QString TvPlayerScreen::cardTitle() const
{
    return cardTitle(*AppLocalizationsDelegate::active());
}

QString TvPlayerScreen::cardTitle(const AppLocalizations &l) const
{
    if (!failed())
        return QString();
    if (_noAccount)
        return l.pick(QStringLiteral("Add an IPTV account first."), QStringLiteral("Önce bir IPTV hesabı ekleyin."));
    if (!live() && _endedEarly) {
        const QString time = clockText(duration_cast<seconds>(_furthest).count());
        return l.pick(QStringLiteral("The stream stopped at %1.").arg(time),
                      QStringLiteral("Yayın %1 noktasında kesildi.").arg(time));
    }
    return l.pick(QStringLiteral("Couldn't open the stream"), QStringLiteral("Yayın açılamadı"));
}

QString TvPlayerScreen::cardLine() const
{
    if (!failed() || _noAccount || mode() == Mode::file)
        return QString();
    // The account's trouble, as the accounts screens name it, comes with the
    // overlay's part.
    return QString();
}

QVariantList TvPlayerScreen::cardButtons() const
{
    return cardButtons(*AppLocalizationsDelegate::active());
}

QVariantList TvPlayerScreen::cardButtons(const AppLocalizations &l) const
{
    QVariantList buttons;
    if (!failed())
        return buttons;
    auto add = [&buttons](const char *id, const QString &text) {
        buttons.append(QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("text"), text}});
    };
    const QString leave = l.pick(QStringLiteral("Leave player"), QStringLiteral("Oynatıcıdan çık"));
    if (_noAccount) {
        add("leave", leave);
        return buttons;
    }
    if (!live() && _furthest > milliseconds(0)) {
        const QString time = clockText(duration_cast<seconds>(_furthest).count());
        add("retry", l.pick(QStringLiteral("Try again from %1").arg(time),
                            QStringLiteral("Kaldığı yerden yeniden dene (%1)").arg(time)));
    } else {
        add("retry", l.pick(QStringLiteral("Try again"), QStringLiteral("Tekrar dene")));
    }
    if (live() && _channel && _channel->variants.size() > 1)
        add("source", l.pick(QStringLiteral("Other source"), QStringLiteral("Başka kaynak")));
    if (live())
        add("list", l.pick(QStringLiteral("Channel list"), QStringLiteral("Kanal listesi")));
    add("leave", leave);
    return buttons;
}

} // namespace zelvo
