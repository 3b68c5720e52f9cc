/*
 * Runs the online subtitle page from opening to answer: open pushes the view and waits for
 * finished, while the page loads the service accounts, searches and downloads. Searches go through
 * _search, which remembers the query and numbers the run so that a late answer can be told from
 * the current one. The coroutines hold the page by QPointer and check it and _finished after each
 * wait, since the view may have closed meanwhile. Both ends, a downloaded subtitle and dismiss,
 * set _finished before they emit finished.
 */
#include "ui/subtitles/onlinesubtitlespage.h"

#include "core/finishedanswer.h"
#include "data/formatting.h"
#include "data/settings/settingsstore.h"
#include "features/subtitles/subtitlequery.h"
#include "features/subtitles/subtitlestatus.h"
#include "state/appstate.h"
#include "ui/kit/l10n.h"
#include "ui/shell/navigation.h"
#include "ui/subtitles/subtitleservicespage.h"

namespace zelvo {

namespace {

// Languages the sheet offers even when they are not chosen; languageRows lists them after the
// chosen ones.
const QStringList kFixedLanguages{QStringLiteral("tr"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                                  QStringLiteral("es"), QStringLiteral("ar"), QStringLiteral("ru"), QStringLiteral("it"),
                                  QStringLiteral("nl"), QStringLiteral("az")};

// Reads a form field: " 2019 " gives 2019, while an empty field or "2019a" gives none.
std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The way back from wholeNumber: no value becomes an empty field, which is read as no value again.
QString digits(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

// _opener is declared first in the class, so the other fields can read it after the move. The
// title is cleaned exactly as _formQuery does it; if the two differed, an untouched form would
// count as edited.
OnlineSubtitlesPage::OnlineSubtitlesPage(SubtitleQuery opener, QObject *parent)
    : QObject(parent),
      _opener(std::move(opener)),
      _title(cleanQueryTitle(_opener.originalTitle.value_or(_opener.title))),
      _year(digits(_opener.year)),
      _season(digits(_opener.season)),
      _episode(digits(_opener.episode)),
      _series(_opener.season || _opener.episode),
      _langs(_opener.languages)
{
    AppState &state = AppState::instance();
    // Without loaded settings the choice stays at all sources.
    if (state.hasSettings())
        _chosen = subtitleSourceFromWire(state.settings().onlineSubtitleSource());
    _start(this);
}

QCoro::Task<std::optional<FetchedSubtitle>> OnlineSubtitlesPage::open(QPointer<QQuickItem> context, SubtitleQuery query)
{
    if (!context)
        co_return std::nullopt;
    QPointer<OnlineSubtitlesPage> page = new OnlineSubtitlesPage(std::move(query), context);
    Navigation nav;
    QQuickItem *view = nav.push(context, QStringLiteral("OnlineSubtitlesScreen"), {{QStringLiteral("page"), QVariant::fromValue(page.data())}});
    if (!view) {
        // Without a view nothing would trigger the deletion set up below, and the page would
        // linger until context goes.
        delete page;
        co_return std::nullopt;
    }
    // The state goes with its view, after the view's closing transition.
    QObject::connect(view, &QObject::destroyed, page, &QObject::deleteLater);
    auto answering = finishedAnswer(page, &OnlineSubtitlesPage::result);
    // A finished download has filled result by now; after dismiss it is still empty, which tells
    // the caller that the user went back.
    const std::optional<FetchedSubtitle> result = co_await std::move(answering);
    co_return result;
}

QCoro::Task<void> OnlineSubtitlesPage::_start(QPointer<OnlineSubtitlesPage> self)
{
    SubtitleAccounts &accounts = SubtitleServices::instance().accounts();
    auto loading = accounts.load();
    co_await loading;
    if (!self || self->_finished)
        co_return;
    self->_ready = true;
    Q_EMIT self->changed();
    // The first search sends the opener's own query instead of the form's. Just the languages come
    // from the page, so one toggled while the accounts were loading already counts.
    if (accounts.any()) {
        SubtitleQuery::Changes languages;
        languages.languages = self->_langs;
        self->_search(self->_opener.copyWith(languages));
    }
}

// Falls back to all sources while the chosen one cannot search, without touching _chosen. The
// choice thus survives a missing key, and sourceWarn can compare the two.
SubtitleSource OnlineSubtitlesPage::_effective() const
{
    return SubtitleServices::instance().canSearch(_chosen) ? _chosen : SubtitleSource::all;
}

QString OnlineSubtitlesPage::sourceLabel() const
{
    return subtitleSourceName(*L10n::active(), _effective());
}

QString OnlineSubtitlesPage::langsLabel() const
{
    const L10nPtr l10n = L10n::active();
    QStringList names;
    for (const QString &code : _langs)
        names.append(langName(*l10n, code));
    return names.join(QStringLiteral(", "));
}

QString OnlineSubtitlesPage::sourceNote() const
{
    // Until the accounts are loaded it is too early to say that a source cannot be used.
    if (!_ready || SubtitleServices::instance().canSearch(_chosen))
        return {};
    return subtitleSourceNote(*L10n::active(), _chosen);
}

bool OnlineSubtitlesPage::noService() const
{
    return _ready && !SubtitleServices::instance().accounts().any();
}

QVariantList OnlineSubtitlesPage::results() const
{
    const L10nPtr l10n = L10n::active();
    QVariantList rows;
    for (qsizetype i = 0; i < _results.size(); ++i) {
        const OnlineSubtitle &r = _results[i];
        // The index is what pick expects back. It is valid for this list of results, so rows must
        // be rebuilt after each changed signal.
        rows.append(QVariantMap{{QStringLiteral("index"), int(i)},
                                {QStringLiteral("id"), r.id},
                                {QStringLiteral("badge"), r.language},
                                {QStringLiteral("title"), r.release.isEmpty() && _query ? _query->title : r.release},
                                {QStringLiteral("detail"), subtitleResultDetail(*l10n, r)},
                                {QStringLiteral("accent"), r.hashMatch}});
    }
    return rows;
}

QStringList OnlineSubtitlesPage::failureLines() const
{
    const L10nPtr l10n = L10n::active();
    QStringList lines;
    for (const SubtitleServiceException &failure : _failures)
        lines.append(subtitleServiceStatus(*l10n, providerDisplayName(failure.provider()), failure.failure()));
    return lines;
}

QString OnlineSubtitlesPage::emptyText() const
{
    if (!_searched || !_results.isEmpty() || !_failures.isEmpty())
        return {};
    return L10n::active()->pick(
        QStringLiteral("No subtitles in these languages. Change the title or the year and search again."),
        QStringLiteral("Bu dillerde altyazı bulunamadı. Adı ya da yılı değiştirip yeniden arayın."));
}

QVariantList OnlineSubtitlesPage::sources() const
{
    const L10nPtr l10n = L10n::active();
    QVariantList items;
    // The tick follows the source really searched: if the chosen one is unusable, "all" is ticked.
    const SubtitleSource effective = _effective();
    for (const SubtitleSource source : {SubtitleSource::all, SubtitleSource::openSubtitles, SubtitleSource::subsource}) {
        items.append(QVariantMap{{QStringLiteral("wire"), wireName(source)},
                                 {QStringLiteral("name"), subtitleSourceName(*l10n, source)},
                                 {QStringLiteral("usable"), SubtitleServices::instance().canSearch(source)},
                                 {QStringLiteral("checked"), source == effective}});
    }
    return items;
}

// Builds the query from the form. Original title, TMDB id and movie hash belong to the opener's
// title, so they are dropped once another title is typed; otherwise they could still lead to the
// old film. The file name stays in both cases.
SubtitleQuery OnlineSubtitlesPage::_formQuery() const
{
    const QString typed = _title.trimmed();
    // An emptied title field does not count as edited: the opener's title and its identifiers are
    // used again.
    const bool edited = !typed.isEmpty() && typed != cleanQueryTitle(_opener.originalTitle.value_or(_opener.title));
    SubtitleQuery query;
    query.title = edited ? typed : _opener.title;
    if (!edited) {
        query.originalTitle = _opener.originalTitle;
        query.tmdbId = _opener.tmdbId;
        query.movieHash = _opener.movieHash;
    }
    query.year = wholeNumber(_year);
    // With the series switch off, season and episode stay out of the query even if their fields
    // still hold text.
    if (_series) {
        query.season = wholeNumber(_season);
        query.episode = wholeNumber(_episode);
    }
    query.fileName = _opener.fileName;
    query.languages = _langs;
    return query;
}

void OnlineSubtitlesPage::search()
{
    _search(_formQuery());
}

void OnlineSubtitlesPage::_search(SubtitleQuery query)
{
    // Kept for later: results takes its title for rows without a release name, and pick downloads
    // with it.
    _query = query;
    _busy = true;
    _error.clear();
    Q_EMIT changed();
    // Raising the generation makes any search still running outdated. If search 1 is waiting when
    // search 2 starts, answer 1 finds 1 against 2 and is dropped, and _busy stays set until answer
    // 2 is in.
    _run(this, std::move(query), ++_generation);
}

QCoro::Task<void> OnlineSubtitlesPage::_run(QPointer<OnlineSubtitlesPage> self, SubtitleQuery query, quint64 generation)
{
    // The page is alive here without a check, because _search calls this directly and nothing has
    // been awaited yet.
    const SubtitleSource source = self->_effective();
    SubtitleServices::SearchResult found;
    try {
        auto searching = SubtitleServices::instance().search(query, source);
        found = co_await searching;
    } catch (const std::exception &) {
        // Only provider failures are expected; anything else finds nothing.
    }
    // A newer search has started since: its answer is the one to show.
    if (!self || self->_finished || generation != self->_generation)
        co_return;
    self->_busy = false;
    self->_searched = true;
    self->_results.clear();
    for (const OnlineSubtitle &result : found.results) {
        // Filters by the languages ticked now, not those asked for, so a language removed during
        // the search does not show up.
        if (self->_langs.contains(result.language))
            self->_results.append(result);
    }
    self->_failures = found.failures;
    Q_EMIT self->changed();
}

// Without loaded settings the choice lasts just as long as this page.
void OnlineSubtitlesPage::_storeSource(SubtitleSource source)
{
    _chosen = source;
    AppState &state = AppState::instance();
    if (state.hasSettings())
        state.settings().setOnlineSubtitleSource(wireName(source));
}

void OnlineSubtitlesPage::pickSource(QQuickItem *context, const QString &wire)
{
    const SubtitleSource source = subtitleSourceFromWire(wire);
    // _chosen is left alone here; _setUp stores the source later if it has become usable, so
    // leaving the set-up early changes nothing.
    if (!SubtitleServices::instance().canSearch(source)) {
        _setUp(this, context, source);
        return;
    }
    if (source == _chosen)
        return;
    _storeSource(source);
    Q_EMIT changed();
    search();
}

void OnlineSubtitlesPage::setUp(QQuickItem *context, const QString &wire)
{
    // An empty wire name means that no particular source was asked for, and the chosen one stays
    // after the set-up.
    _setUp(this, context, wire.isEmpty() ? std::nullopt : std::optional(subtitleSourceFromWire(wire)));
}

QCoro::Task<void> OnlineSubtitlesPage::_setUp(QPointer<OnlineSubtitlesPage> self, QPointer<QQuickItem> context,
                                              std::optional<SubtitleSource> source)
{
    auto opening = SubtitleServicesPage::open(context);
    co_await opening;
    if (!self || self->_finished)
        co_return;
    SubtitleServices &services = SubtitleServices::instance();
    // Checked again after the wait, as the services page may have been left without setting up
    // this source.
    if (source && services.canSearch(*source))
        self->_storeSource(*source);
    Q_EMIT self->changed();
    // One working service is enough to search, even if the requested source still is not usable.
    if (services.accounts().any())
        self->search();
}

QVariantList OnlineSubtitlesPage::languageRows() const
{
    // Chosen languages come first in their own order, including ones outside the fixed list: "pl"
    // and "en" chosen gives pl, en, tr, de and so on.
    QStringList codes = _langs;
    for (const QString &code : kFixedLanguages) {
        if (!codes.contains(code))
            codes.append(code);
    }
    const L10nPtr l10n = L10n::active();
    QVariantList rows;
    for (const QString &code : codes) {
        rows.append(QVariantMap{{QStringLiteral("code"), code},
                                {QStringLiteral("name"), langName(*l10n, code)},
                                {QStringLiteral("checked"), _langs.contains(code)}});
    }
    return rows;
}

// Changes the list without searching; languagesClosed does that once for all changes made in the
// sheet.
void OnlineSubtitlesPage::toggleLanguage(const QString &code)
{
    QStringList next = _langs;
    if (next.contains(code)) {
        if (next.size() == 1)
            return; // the last language stays
        next.removeAll(code);
    } else {
        next.append(code);
    }
    _langs = next;
    Q_EMIT changed();
}

void OnlineSubtitlesPage::languagesOpened()
{
    // A set, because order should not matter: unticking a language and ticking it again moves it
    // to the end of _langs but must not cause a new search.
    _langsAtOpen = QSet<QString>(_langs.cbegin(), _langs.cend());
}

void OnlineSubtitlesPage::languagesClosed()
{
    if (_finished)
        return;
    if (QSet<QString>(_langs.cbegin(), _langs.cend()) != _langsAtOpen)
        search();
}

void OnlineSubtitlesPage::pick(int index)
{
    // _pick reads *_query without a check, so the test for it belongs here, as does the limit of
    // one download at a time.
    if (_downloading || index < 0 || index >= _results.size() || !_query)
        return;
    // The row is passed by value, since a search that ends during the download clears _results.
    _pick(this, _results[index]);
}

QCoro::Task<void> OnlineSubtitlesPage::_pick(QPointer<OnlineSubtitlesPage> self, OnlineSubtitle result)
{
    self->_downloading = result.id;
    self->_error.clear();
    Q_EMIT self->changed();
    // Copied before the wait: a newer search may replace _query, but the download belongs to the
    // query that found it.
    const SubtitleQuery query = *self->_query;
    SubtitleServices &services = SubtitleServices::instance();
    try {
        auto fetching = services.download(result, query);
        const FetchedSubtitle fetched = co_await fetching;
        // Written before the page is checked, so a completed download reaches the cache even when
        // the user has already left.
        services._writeCache(query, fetched);
        if (!self || self->_finished)
            co_return;
        self->_downloading.reset();
        // The result and _finished must be set before the signals: open reads the result once
        // finished fires, and a dismiss triggered by the closing view then returns at once.
        self->_result = fetched;
        self->_finished = true;
        Q_EMIT self->changed();
        Q_EMIT self->finished();
    } catch (const SubtitleServiceException &failure) {
        if (!self || self->_finished)
            co_return;
        // The page stays open after a failure. Freeing _downloading lets the user pick this or
        // another row again.
        self->_downloading.reset();
        self->_error = subtitleServiceStatus(*L10n::active(), providerDisplayName(failure.provider()), failure.failure());
        Q_EMIT self->changed();
    }
}

void OnlineSubtitlesPage::dismiss()
{
    if (_finished)
        return;
    // A download still running is not stopped; _pick sees _finished when it returns and delivers
    // nothing to the page.
    _finished = true;
    Q_EMIT finished();
}

} // namespace zelvo
