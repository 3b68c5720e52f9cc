#include "ui/player/sheets/onlinesubsfinder.h"

#include "data/catalog/itemlanghint.h"
#include "data/formatting.h"
#include "features/subtitles/subtitlequery.h"
#include "features/subtitles/subtitleservices.h"
#include "data/settings/settingsstore.h"
#include "data/sources/iptvsource.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"

#include <QJsonObject>
#include <QTimer>

#include <QCoroSignal>

namespace zelvo {

namespace {

bool anyWanted(const QStringList &codes, const QStringList &wanted)
{
    for (const QString &code : codes) {
        if (wanted.contains(code))
            return true;
    }
    return false;
}

// The end of a details request, which may come after the query went
// without it.
class DetailsLatch : public QObject {
    Q_OBJECT
public:
    std::optional<QJsonObject> answer;
    bool done = false;
    Q_SIGNAL void finished();
};

QCoro::Task<void> runDetails(QCoro::Task<QJsonObject> request, std::shared_ptr<DetailsLatch> latch)
{
    try {
        latch->answer = co_await request;
    } catch (...) {
        // A failed request leaves the details empty.
    }
    latch->done = true;
    Q_EMIT latch->finished();
}

// The item's details from the source, or none on failure or after limit.
QCoro::Task<std::optional<QJsonObject>> detailsOf(ItemPtr item, std::chrono::milliseconds limit)
{
    IptvSource *source = AppState::instance().source();
    if (!source || !item)
        co_return std::nullopt;
    std::optional<QCoro::Task<QJsonObject>> request;
    if (const auto *movie = dynamic_cast<const Movie *>(item.get()))
        request.emplace(source->vodInfo(movie->streamId));
    else if (const auto *series = dynamic_cast<const Series *>(item.get()))
        request.emplace(source->seriesInfo(series->seriesId));
    if (!request)
        co_return std::nullopt;
    auto latch = std::make_shared<DetailsLatch>();
    runDetails(std::move(*request), latch);
    if (!latch->done) {
        auto waiting = qCoro(latch.get(), &DetailsLatch::finished, limit);
        co_await waiting;
    }
    co_return latch->done ? latch->answer : std::nullopt;
}

std::optional<qint64> tmdbIdIn(const QJsonObject &info)
{
    QJsonValue value = info.value(QLatin1String("tmdb_id"));
    if (value.isUndefined())
        value = info.value(QLatin1String("tmdb"));
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isDouble())
        text = QString::number(value.toDouble(), 'f', 0);
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    return ok && id >= 1 ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

QStringList heardLanguages(const PlayerTracks &tracks, const std::optional<LangInfo> &hint)
{
    QStringList heard;
    for (const PlayerTrack &track : tracks.audio) {
        if (const std::optional<QString> code = normalizeLangCode(track.language))
            heard.append(*code);
    }
    if (hint) {
        heard += hint->audio;
        if (hint->native)
            heard.append(QStringLiteral("tr"));
    }
    return heard;
}

OnlineSubsFinder::OnlineSubsFinder(Host host, QObject *parent) : QObject(parent), _host(std::move(host)) {}

void OnlineSubsFinder::setTarget(std::optional<VodTarget> vod, std::optional<QString> vodUrl)
{
    _vod = std::move(vod);
    _vodUrl = std::move(vodUrl);
}

QStringList OnlineSubsFinder::_wanted() const
{
    if (_host.wanted)
        return _host.wanted();
    AppState &state = AppState::instance();
    const LangPrefs prefs = state.hasSettings() ? state.settings().langPrefs() : LangPrefs{};
    return wantedSubtitleLanguages(prefs, L10n::active()->localeName());
}

void OnlineSubsFinder::maybeFindOnline(const PlayerTracks &tracks)
{
    if (!_vod || !_vod->item || !_vodUrl)
        return;
    if (_autoSubsUrl == _vodUrl)
        return;
    _autoSubsUrl = _vodUrl;
    AppState &state = AppState::instance();
    if (state.hasSettings() && !state.settings().autoOnlineSubtitles())
        return;
    if (_host.externalLoaded && _host.externalLoaded())
        return;
    const QStringList wanted = _wanted();
    if (anyWanted(heardLanguages(tracks, langHintOf(_vod->item.get())), wanted))
        return;
    for (const PlayerTrack &track : tracks.subtitles) {
        const std::optional<QString> code = normalizeLangCode(track.language);
        if (code && wanted.contains(*code))
            return;
    }
    _findOnline(this, *_vodUrl);
}

QCoro::Task<void> OnlineSubsFinder::_findOnline(QPointer<OnlineSubsFinder> self, QString url)
{
    auto loading = SubtitleServices::instance().accounts().load();
    co_await loading;
    // The services are taken anew after each wait: they may have been
    // replaced meanwhile.
    if (!self || !SubtitleServices::instance().accounts().any() || (self->_host.shown && !self->_host.shown()))
        co_return;
    const std::optional<SubtitleQuery> query = co_await subtitleQuery(self);
    if (!self || !query)
        co_return;
    std::optional<FetchedSubtitle> fetched;
    try {
        QCoro::Task<std::optional<FetchedSubtitle>> finding = SubtitleServices::instance().autoFind(*query);
        fetched = co_await finding;
    } catch (...) {
        // A failed search counts as nothing found.
    }
    if (!self || !fetched)
        co_return;
    const Host &host = self->_host;
    if ((host.shown && !host.shown()) || (host.hasActivePlayer && !host.hasActivePlayer())
        || self->_vodUrl != url || (host.externalLoaded && host.externalLoaded()))
        co_return;
    if (host.load)
        host.load(*fetched);
    Q_EMIT self->loaded(fetched->name);
    if (!self || (host.shown && !host.shown()) || !host.toast)
        co_return;
    const L10nPtr l10n = L10n::active();
    const QString service = providerDisplayName(fetched->provider);
    host.toast(l10n->pick(QStringLiteral("Subtitle found: %1 · %2"), QStringLiteral("Altyazı bulundu: %1 · %2"))
                   .arg(service, langName(*l10n, fetched->lang)));
}

QCoro::Task<std::optional<SubtitleQuery>> OnlineSubsFinder::subtitleQuery(QPointer<OnlineSubsFinder> self)
{
    if (!self || !self->_vod || !self->_vod->item || !self->_vodUrl)
        co_return std::nullopt;
    const QString url = *self->_vodUrl;
    if (self->_queryCache && self->_queryCache->first == url)
        co_return self->_queryCache->second;
    const VodTarget target = *self->_vod;
    SubtitleQuery query;
    query.languages = self->_wanted();
    const std::optional<QJsonObject> details = co_await detailsOf(target.item, detailsLimit);
    if (!self)
        co_return std::nullopt;
    if (details) {
        const QJsonValue info = details->value(QLatin1String("info"));
        if (info.isObject()) {
            const QString original = info.toObject().value(QLatin1String("o_name")).toString().trimmed();
            if (!original.isEmpty())
                query.originalTitle = original;
            query.tmdbId = tmdbIdIn(info.toObject());
        }
    }
    query.title = target.item->name;
    std::optional<int> year;
    if (const auto *movie = dynamic_cast<const Movie *>(target.item.get()))
        year = movie->year;
    else if (const auto *series = dynamic_cast<const Series *>(target.item.get()))
        year = series->year;
    query.year = year ? year : yearIn(target.item->name);
    if (target.episode) {
        query.season = target.episode->season;
        query.episode = target.episode->number;
    }
    // A newer title may have started meanwhile: the query belongs to url.
    self->_queryCache = std::make_pair(url, query);
    co_return query;
}

} // namespace zelvo

#include "onlinesubsfinder.moc"
