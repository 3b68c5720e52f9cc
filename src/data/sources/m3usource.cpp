/*
 * Serves an IPTV account from a single playlist link. Signing in reads just the start of the
 * playlist; a download streams it into a temporary file, has it converted into lists and an index
 * in a staging folder, and commits them as one set. URL, header, detail and guide lookups answer
 * from the index in memory, so loadIndex or downloadLists has to succeed first. The long-running
 * coroutines share a State that can outlive the source, and they check its closed flag before
 * taking up a new index.
 */
#include "data/sources/m3usource.h"

#include "core/errors.h"
#include "core/textfold.h"
#include "data/catalog/listfiles.h"
#include "data/catalog/listset.h"
#include "data/epg/xmltvindexfile.h"
#include "data/m3u/m3uconvert.h"
#include "data/m3u/m3uparser.h"
#include "data/sources/addresserror.h"
#include "data/sources/m3usourcestate.h"
#include "data/sources/utf8chunks.h"
#include "l10n/applocalizations.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <stdexcept>

namespace zelvo {

namespace {

constexpr qsizetype kSignInBytes = 65'536;
constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
// A folder needs the execute bit as well, or its owner could not reach the files inside.
constexpr QFile::Permissions kOwnerDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Named after every download answered with 200, so that two downloads in
// one folder never share a temporary name.
std::atomic<int> downloadCounter{0};

QString notAPlaylist(const AppLocalizations &l)
{
    return l.pick(QStringLiteral("This link doesn't give an M3U playlist. Check the link."),
                  QStringLiteral("Bu bağlantı bir M3U listesi vermiyor. Bağlantıyı kontrol edin."));
}

[[noreturn]] void _httpError(int status, const AppLocalizations &l)
{
    // 401 and 403 become a finished sentence for the user; any other status is passed on as a
    // number in HttpStatusException.
    if (status == 401 || status == 403) {
        const QString code = QString::number(status);
        throw XtreamException(
            l.pick(QStringLiteral("The server refused this link (%1). It may have expired, or the provider may "
                                  "not allow this app.")
                       .arg(code),
                   QStringLiteral("Sunucu bu bağlantıyı kabul etmedi (%1). Bağlantının süresi dolmuş olabilir ya "
                                  "da sağlayıcı bu uygulamaya izin vermiyor olabilir.")
                       .arg(code)));
    }
    throw HttpStatusException(status);
}

// The parsed playlist link; throws FormatError, with the link redacted in
// its text, when it does not parse.
QUrl _uri(const Profile &profile)
{
    const QUrl url(profile.playlistUrl(), QUrl::TolerantMode);
    if (!url.isValid())
        throw addressError(QStringLiteral("Invalid playlist address"), url);
    return url;
}

// Stands for the link in the meta file. download compares it to decide whether the stored "etag"
// and "modified" belong to the current link.
QString linkHash(const Profile &profile)
{
    return QString::fromLatin1(QCryptographicHash::hash(profile.url().toUtf8(), QCryptographicHash::Sha256).toHex());
}

// What the folder's committed set says of the last download: its meta
// object (empty when missing or damaged) and whether its index and live
// list are there. Read from one set, while a commit may run beside.
struct Previous {
    QJsonObject meta;
    bool hasLists = false;
};

Previous _meta(const QString &dir)
{
    return ListSetView::read(dir, [](const ListSetView &view) {
        Previous previous;
        QFile file;
        // Text that does not parse gives an empty object, so a damaged meta file merely leads to
        // an unconditional download.
        if (view.open(QLatin1String(M3uSource::metaFileName), file) && file.isOpen())
            previous.meta = QJsonDocument::fromJson(file.readAll()).object();
        previous.hasLists = view.exists(QLatin1String(M3uIndex::fileName))
            && view.exists(QLatin1String(listfile::liveStreams));
        return previous;
    });
}

QString jsonString(const QString &text)
{
    // A JSON document holds an array or an object at its top, so the text is wrapped in an array
    // and the two brackets are cut off again: ["a"] becomes "a" with its quotes and escapes
    // intact.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Written by hand: its keys keep their order ("url", "v", "etag", "modified").
QByteArray metaText(const Profile &profile, const QByteArray &etag, const QByteArray &modified)
{
    QString text = QStringLiteral("{\"url\":%1,\"v\":1").arg(jsonString(linkHash(profile)));
    // A header the server did not send is left out, and the next download then sends no condition
    // for it.
    if (!etag.isEmpty())
        text += QStringLiteral(",\"etag\":") + jsonString(QString::fromLatin1(etag));
    if (!modified.isEmpty())
        text += QStringLiteral(",\"modified\":") + jsonString(QString::fromLatin1(modified));
    text += u'}';
    return text.toUtf8();
}

// A new owner-only file in the staging folder; the commit syncs it.
void writeStaged(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Flushed here because buffered bytes may fail to reach the disk only at this point, and the
    // file's destructor could not report that.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile) || file.write(bytes) != bytes.size()
        || !file.flush())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

// Gives one spelling per path, so that loadFolder can compare folders as text: "/a/b/" and
// "/a/./b" both become "/a/b".
QString cleanDir(const QString &dir)
{
    return QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

QCoro::Task<M3uIndex> _convertInIsolate(QString playlist, QString staging, std::function<void(qint64)> onCount)
{
    // Receives the counts; lives as long as the conversion is awaited. The
    // worker gets only a pointer to the frame's forwarder: what it holds is
    // let go in its own thread, and the source's state must not be.
    QObject receiver;
    const std::function<void(qint64)> forward = std::move(onCount);
    QFuture<M3uIndex> converting =
        convertM3uFileAsync(playlist, staging, &receiver, [to = &forward](qint64 count) { (*to)(count); });
    M3uIndex index = co_await converting;
    co_return index;
}

QCoro::Task<std::optional<M3uIndex>> _readIndex(QString dir)
{
    QFuture<std::optional<M3uIndex>> reading = QtConcurrent::run([dir] { return M3uIndex::read(dir); });
    std::optional<M3uIndex> index = co_await reading;
    co_return index;
}

QCoro::Task<AccountInfo> signIn(std::shared_ptr<M3uSource::State> s)
{
    const L10nPtr texts = deviceL10n();
    const M3uSourceOptions &o = s->options;
    std::unique_ptr<M3uSourceReply> reply =
        co_await s->http->open(_uri(s->profile), {}, o.loginOpenMs, o.loginHeadMs, o.loginTotalMs);
    if (reply->status() != 200) {
        // Copied first, since the reply is handed over on the next line and can't be asked
        // afterwards.
        const int status = reply->status();
        M3uSourceReply::drainInBackground(std::move(reply));
        _httpError(status, *texts);
    }
    QByteArray bytes;
    // Reads until 65,536 bytes are there or the playlist ends. The last piece is kept whole, so
    // the total may go past the mark.
    while (bytes.size() < kSignInBytes) {
        std::optional<QByteArray> piece = co_await reply->next(o.loginChunkMs);
        if (!piece)
            break;
        bytes += *piece;
    }
    // The start is enough to recognise a playlist, so the rest of a possibly very long body is not
    // fetched.
    reply->cancel();
    if (!looksLikeM3u(Utf8Chunks::decodeAll(bytes)))
        throw XtreamException(notAPlaylist(*texts));
    // The playlist's text is not searched for account data: the status is empty and the expiry and
    // connection limits stay unknown.
    co_return AccountInfo(QString());
}

QCoro::Task<bool> loadFolder(std::shared_ptr<M3uSource::State> s, QString dir)
{
    // Called for its exception alone: a link that does not parse fails here, before the folder is
    // read.
    _uri(s->profile);
    dir = cleanDir(dir);
    // False means that nothing was loaded by this call, not that there is no index: this folder's
    // index is already in use.
    if (s->index && s->folder == dir)
        co_return false;
    std::optional<M3uIndex> index = co_await _readIndex(dir);
    // The source may have been closed during the wait, so the flag is tested before the state is
    // changed.
    if (s->closed || !index)
        co_return false;
    s->_use(std::move(*index), dir);
    if (!s->guide) {
        std::optional<XmltvGuide> guide = co_await _readGuide(s->indexPath());
        // Tested again because another coroutine may have set a guide during the wait; that one is
        // kept.
        if (!s->guide)
            s->guide = std::move(guide);
    }
    if (s->closed)
        co_return false;
    _startGuide(s);
    co_return true;
}

// The temporary playlist and the staging folder of one download, removed
// when it ends; the staging folder only while it is this download's (made
// by it and not committed).
struct DownloadNames {
    QString playlist;
    QString staging;
    bool ownsStaging = false;

    // Tests for existence first, as it also runs when the download failed before either name was
    // created.
    void cleanUp() const
    {
        if (QFile::exists(playlist))
            QFile::remove(playlist);
        if (ownsStaging && QFileInfo::exists(staging))
            QDir(staging).removeRecursively();
    }
};

// Names numbered after the download; a number whose names are taken (left
// by an earlier run of the program) is passed over.
DownloadNames downloadNames(const QDir &folder)
{
    DownloadNames names;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The increment is atomic, so two downloads get different numbers even when they start at
        // the same time.
        const int n = ++downloadCounter;
        names.playlist = folder.filePath(QStringLiteral("playlist.%1.m3u.tmp").arg(n));
        names.staging = folder.filePath(QStringLiteral(".m3u_staging_%1").arg(n));
        if (!QFileInfo::exists(names.playlist) && !QFileInfo::exists(names.staging))
            break;
    }
    return names;
}

QCoro::Task<qint64> download(std::shared_ptr<M3uSource::State> s, QString dir, IptvSource::StaleTest stale,
                             IptvSource::ProgressReport progress)
{
    const L10nPtr texts = deviceL10n();
    const M3uSourceOptions &o = s->options;
    // Without a stale test only closing stops the download. The state is captured by shared
    // pointer, so the flag can still be read after the source is gone.
    const auto stopped = [s, stale] { return s->closed || (stale && stale()); };
    const auto report = [&progress](const QString &text) {
        if (progress)
            progress(text);
    };
    const QUrl url = _uri(s->profile);
    dir = cleanDir(dir);
    const QDir folder(dir);
    // Owner-only: the lists and the index carry the stream URLs, and with
    // them the account's credentials.
    if (!QDir().mkpath(dir) || !QFile::setPermissions(dir, kOwnerDir))
        throw std::runtime_error(QStringLiteral("Cannot create %1").arg(dir).toStdString());

    const Previous previous = _meta(dir);
    const QJsonObject &meta = previous.meta;
    M3uSourceHttp::Fields fields;
    // Conditions are sent only if the committed set came from this same link, has version 1 and
    // still holds its index and live list. Otherwise a 304 could leave the account without usable
    // lists, or with those of another link.
    if (previous.hasLists && meta.value(QLatin1String("url")) == QJsonValue(linkHash(s->profile))
        && meta.value(QLatin1String("v")) == QJsonValue(1)) {
        // Latin-1 both here and in metaText, so the server gets back the same bytes it sent.
        if (const QJsonValue etag = meta.value(QLatin1String("etag")); etag.isString())
            fields.append({"if-none-match", etag.toString().toLatin1()});
        if (const QJsonValue modified = meta.value(QLatin1String("modified")); modified.isString())
            fields.append({"if-modified-since", modified.toString().toLatin1()});
    }

    std::unique_ptr<M3uSourceReply> reply =
        co_await s->http->open(url, fields, o.listOpenMs, o.listHeadMs, o.listTotalMs);
    // Unchanged lists: the committed set is loaded if it is not in use yet, and the result is 0
    // because no list was fetched.
    if (reply->status() == 304) {
        co_await reply->drain(o.listChunkMs);
        if (!stopped()) {
            co_await loadFolder(s, dir);
            // loadFolder returns before its own guide start when the folder is already in use, so
            // the guide is started here for that case.
            _startGuide(s);
        }
        co_return 0;
    }
    if (reply->status() != 200) {
        const int status = reply->status();
        M3uSourceReply::drainInBackground(std::move(reply));
        _httpError(status, *texts);
    }

    DownloadNames names = downloadNames(folder);
    // Read now, because the reply is released before the meta file is written.
    const QByteArray etag = reply->header("ETag");
    const QByteArray modified = reply->header("Last-Modified");
    qint64 total = 0;
    try {
        QFile file(names.playlist);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerFile))
            throw std::runtime_error(
                QStringLiteral("Cannot create %1: %2").arg(names.playlist, file.errorString()).toStdString());
        qint64 reported = 0;
        // Read to the end even once stale: only close() cuts it short.
        for (;;) {
            std::optional<QByteArray> piece = co_await reply->next(o.listChunkMs);
            if (!piece)
                break;
            total += piece->size();
            // Checked before the write, so the piece that passes the limit never reaches the disk.
            // A playlist of exactly the limit is accepted.
            if (total > o.maxPlaylistBytes)
                throw XtreamException(notAPlaylist(*texts));
            if (file.write(*piece) != piece->size())
                throw std::runtime_error(
                    QStringLiteral("Cannot write %1: %2").arg(names.playlist, file.errorString()).toStdString());
            // Limits how often progress is reported. With a step of 1,000 and pieces of 600 bytes,
            // reports come at 1,200 and 2,400.
            if (total - reported >= o.progressStepBytes && !stopped()) {
                reported = total;
                report(texts->pick(QStringLiteral("Downloading the list (%1)"),
                                   QStringLiteral("Liste indiriliyor (%1)"))
                           .arg(formatBytes(total)));
            }
        }
        if (!file.flush())
            throw std::runtime_error(
                QStringLiteral("Cannot write %1: %2").arg(names.playlist, file.errorString()).toStdString());
        file.close();
        reply.reset();
        // A normal return passes neither the catch block nor the last lines, so this exit cleans
        // up for itself. The folder's committed set is untouched.
        if (stopped()) {
            names.cleanUp();
            co_return total;
        }

        // Groups the digits in the way of the shown language: 12,345 in English, 12.345 in
        // Turkish.
        const QLocale locale(texts->isTurkish() ? QLocale::Turkish : QLocale::English);
        const auto reading = [texts, locale](qint64 count) {
            return texts->pick(QStringLiteral("Reading the list (%1 entries)"),
                               QStringLiteral("Liste okunuyor (%1 kayıt)"))
                .arg(locale.toString(count));
        };
        report(reading(0));
        // mkdir also fails when the folder exists. ownsStaging is then still false, so cleanUp
        // leaves a folder made by someone else alone.
        if (!QDir().mkdir(names.staging, kOwnerDir))
            throw std::runtime_error(QStringLiteral("Cannot create %1").arg(names.staging).toStdString());
        names.ownsStaging = true;
        // Made outside the await: a capturing lambda written inside a
        // co_await expression is destroyed twice by this compiler.
        std::function<void(qint64)> onCount = [stopped, report, reading](qint64 count) {
            if (!stopped())
                report(reading(count));
        };
        M3uIndex index = co_await _convertInIsolate(names.playlist, names.staging, std::move(onCount));
        // The last stale test before the commit; after it a newer open or refresh no longer holds
        // the new set back.
        if (stopped()) {
            names.cleanUp();
            co_return total;
        }
        // The lists, the index and the meta become visible together, or
        // not at all.
        writeStaged(QDir(names.staging).filePath(QLatin1String(M3uSource::metaFileName)),
                    metaText(s->profile, etag, modified));
        // The commit is given the index and meta names besides the lists. _meta looks for both in
        // the committed set, and loadFolder reads the index from the folder.
        const QStringList files = ListSet::listFiles()
            + QStringList{QLatin1String(M3uIndex::fileName), QLatin1String(M3uSource::metaFileName)};
        QCoro::Task<void> committing = ListSet::commitLater(dir, names.staging, files);
        co_await committing;
        names.ownsStaging = false; // the set's now
        // Only closing counts here. The new set is already in the folder, so the index in memory
        // has to follow it even when the download has become stale.
        if (!s->closed) {
            s->_use(std::move(index), dir);
            _startGuide(s);
        }
    } catch (...) {
        // If the commit itself throws, ownsStaging is still true and the staging folder goes too.
        names.cleanUp();
        throw;
    }
    names.cleanUp();
    co_return total;
}

} // namespace

void M3uSource::State::_use(M3uIndex value, const QString &dir)
{
    // Replaced by a new object instead of changed in place, so whoever still holds the old pointer
    // keeps a consistent index.
    index = std::make_shared<const M3uIndex>(std::move(value));
    folder = dir;
    hosts.clear();
    hostSet.clear();
    // The list keeps the order of first appearance, with the playlist's host in front, and the set
    // answers headersFor quickly. Both are filled here together and must hold the same hosts.
    const auto add = [this](const QString &host) {
        if (!host.isEmpty() && !hostSet.contains(host)) {
            hostSet.insert(host);
            hosts.append(host);
        }
    };
    add(QUrl(profile.playlistUrl()).host());
    for (const QString &host : index->hosts)
        add(host);
    if (profile.epg() && !profile.epg()->trimmed().isEmpty()) {
        const QUrl epg(profile.epg()->trimmed());
        // An invalid guide address is skipped without an error, since the playlist works without
        // it.
        if (epg.isValid())
            add(epg.host());
    }
}

// Depends on folder, so it names the right file only after _use has run.
QString M3uSource::State::indexPath() const
{
    return QDir(folder).filePath(QLatin1String(xmltvIndexFileName));
}

M3uSource::M3uSource(Profile profile, M3uSourceOptions options)
    : _profile(profile)
    , _state(std::make_shared<State>())
{
    // The member copy was made in the initialiser list, so the parameter can be moved from here;
    // the user agent below is therefore read from _profile.
    _state->profile = std::move(profile);
    _state->options = options;
    _state->http = std::make_shared<M3uSourceHttp>(userAgentOf(_profile), options.connectTimeoutMs,
                                                   options.idleTimeoutSeconds);
}

M3uSource::~M3uSource()
{
    // Coroutines still running hold their own share of the state. Closing lets them notice that
    // the source is gone.
    close();
}

QString M3uSource::userAgentOf(const Profile &profile)
{
    // A user agent of nothing but spaces counts as unset and gives the default.
    const QString own = profile.ua().value_or(QString()).trimmed();
    return own.isEmpty() ? QString::fromLatin1(defaultUserAgent) : own;
}

QCoro::Task<AccountInfo> M3uSource::login()
{
    // The coroutine gets its own share of the state instead of a pointer to this source, so it can
    // go on after the source is destroyed. loadIndex and downloadLists do the same.
    return signIn(_state);
}

QCoro::Task<bool> M3uSource::loadIndex(QString dir)
{
    return loadFolder(_state, std::move(dir));
}

QCoro::Task<qint64> M3uSource::downloadLists(QString dir, StaleTest stale, ProgressReport progress)
{
    return download(_state, std::move(dir), std::move(stale), std::move(progress));
}

std::optional<IptvSource::Headers> M3uSource::headersFor(const QString &url) const
{
    if (!_state->index)
        return std::nullopt;
    std::optional<Headers> playlist;
    const auto found = _state->index->hdr.constFind(url);
    if (found != _state->index->hdr.constEnd())
        playlist = *found;
    // The raw setting is read instead of userAgentOf, because the default agent must not count as
    // the profile's own choice here.
    const QString own = _profile.ua().value_or(QString()).trimmed();
    if (own.isEmpty())
        return playlist;
    // A URL without playlist headers gets the profile's agent only if its host belongs to the
    // playlist, its streams or the guide; other hosts get no extra headers.
    if (!playlist && !_state->hostSet.contains(QUrl(url).host()))
        return std::nullopt;
    Headers headers{{QStringLiteral("User-Agent"), own}};
    if (playlist) {
        // Inserted after the profile's agent, so a "User-Agent" given by the playlist for this
        // stream replaces it.
        for (auto it = playlist->cbegin(); it != playlist->cend(); ++it)
            headers.insert(it.key(), it.value());
    }
    return headers;
}

QString M3uSource::liveUrl(qint64 streamId) const
{
    // An unknown id gives an empty text, the same answer as when no index is loaded.
    return _state->index ? _state->index->live.value(streamId) : QString();
}

// The extension is ignored, because the index already holds the complete URL from the playlist;
// episodeUrl works alike.
QString M3uSource::movieUrl(qint64 streamId, const QString &) const
{
    return _state->index ? _state->index->movie.value(streamId).url : QString();
}

QString M3uSource::episodeUrl(const QString &episodeId, const QString &) const
{
    return _state->index ? _state->index->ep.value(episodeId) : QString();
}

QCoro::Task<QJsonObject> M3uSource::seriesInfo(qint64 seriesId)
{
    co_return _state->index ? _state->index->seriesInfo(seriesId) : QJsonObject();
}

QCoro::Task<QJsonObject> M3uSource::vodInfo(qint64 streamId)
{
    if (!_state->index)
        co_return QJsonObject();
    const auto found = _state->index->movie.constFind(streamId);
    if (found == _state->index->movie.constEnd())
        co_return QJsonObject();
    // Built in the shape of a provider's detail answer, with the fields under "info". An unknown
    // id gives an empty object instead.
    QJsonObject info{{QStringLiteral("name"), found->name}};
    if (found->image)
        info.insert(QStringLiteral("movie_image"), *found->image);
    co_return QJsonObject{{QStringLiteral("info"), info}};
}

QCoro::Task<QList<QJsonObject>> M3uSource::shortEpg(qint64 streamId, qint64 limit)
{
    const std::shared_ptr<State> s = _state;
    if (!s->index)
        co_return QList<QJsonObject>();
    // Started but not awaited: while no guide is loaded yet the answer is empty, and a later call
    // may find entries.
    _startGuide(s);
    if (!s->guide)
        co_return QList<QJsonObject>();
    // Keeps an id without an entry (none) apart from one whose stored text is empty.
    const auto optionalValue = [](const M3uIndex::IdTexts &map, qint64 id) {
        const auto it = map.constFind(id);
        return it == map.constEnd() ? std::nullopt : std::optional<QString>(*it);
    };
    co_return s->guide->shortEpg(optionalValue(s->index->tvg, streamId), limit,
                                 optionalValue(s->index->tvgName, streamId), QDateTime::currentDateTime());
}

void M3uSource::close()
{
    // Set before the worker and the connections are stopped, so a coroutine that wakes up because
    // of that already sees the source as closed.
    _state->closed = true;
    if (_state->worker)
        _state->worker->cancel();
    _state->http->close();
}

QCoro::Task<void> M3uSource::refreshGuide()
{
    return _refreshGuide(_state);
}

std::optional<XmltvGuide> M3uSource::guide() const
{
    return _state->guide;
}

bool M3uSource::hasIndex() const
{
    return bool(_state->index);
}

bool M3uSource::isFetchingGuide() const
{
    return _state->guideFlight.has_value();
}

} // namespace zelvo
