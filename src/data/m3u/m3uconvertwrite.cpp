// The output: the six list files, the index's tables filled in the
// playlist's last pass, and the index, written and committed last.

#include "data/m3u/m3uconverter.h"

#include "core/jsonwriter.h"
#include "core/parallel.h"
#include "core/privatefile.h"
#include "core/textfold.h"
#include "data/catalog/listfiles.h"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace zelvo {

namespace {

// The text in lower case; without a copy when it has no upper-case letter,
// as guide ids mostly have none.
QStringView lowerView(QStringView text, QString &scratch)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || (c >= u'A' && c <= u'Z')) {
            scratch = text.toString().toLower();
            return scratch;
        }
    }
    return text;
}

// A guide id of ASCII bytes, trimmed and in lower case as its decoded form
// would be, without decoding it: among ASCII, the white space is these six.
// Nothing when it holds other bytes.
std::optional<QUtf8StringView> lowerAsciiId(QUtf8StringView id, QByteArray &scratch)
{
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const char *begin = id.data();
    const char *end = begin + id.size();
    bool upper = false;
    for (const char *p = begin; p < end; ++p) {
        if (uchar(*p) >= 0x80)
            return std::nullopt;
        upper = upper || (*p >= 'A' && *p <= 'Z');
    }
    while (begin < end && isSpace(*begin))
        ++begin;
    while (end > begin && isSpace(end[-1]))
        --end;
    if (!upper)
        return QUtf8StringView(begin, end - begin);
    scratch.resize(end - begin);
    for (qsizetype i = 0; i < scratch.size(); ++i) {
        const char c = begin[i];
        scratch[i] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    }
    return QUtf8StringView(scratch.constData(), scratch.size());
}

void writeCategories(JsonWriter &out, const _Cats &cats)
{
    out.beginArray();
    for (const _Cats::Category &category : cats.categories()) {
        out.beginObject();
        out.key(QLatin1StringView("category_id"));
        out.value(category.id);
        out.key(QLatin1StringView("category_name"));
        out.value(category.name);
        out.key(QLatin1StringView("parent_id"));
        out.value(qint64(0));
        out.endObject();
    }
    out.endArray();
}

void writeStreamCategories(JsonWriter &out, const M3uStreamOut &stream, const M3uStreams &streams,
                           const _Cats &cats)
{
    out.key(QLatin1StringView("category_id"));
    if (stream.category < 0)
        out.value(nullptr);
    else
        out.value(cats.categories()[stream.category].id);
    if (stream.extra >= 0) {
        out.key(QLatin1StringView("category_ids"));
        out.beginArray();
        for (const int category : streams.extraOf(stream))
            out.value(cats.categories()[category].id);
        out.endArray();
    }
}

// A UTF-8 field, or "" when the entry has none.
void writeUtf8OrEmpty(JsonWriter &out, const std::optional<QUtf8StringView> &text)
{
    if (text)
        out.value(*text);
    else
        out.value(QStringView());
}

// The output files' commits (synced to the disk, then renamed into place)
// in the order the files are written, on threads of their own: syncing the
// large lists takes as long as writing the next one, which goes on
// meanwhile. A failed commit ends the chain: the files after it are not
// renamed, and its error comes back from wait().
class CommitChain {
public:
    void add(std::unique_ptr<PrivateFile> file)
    {
        _last = std::async(std::launch::async, [before = std::move(_last), file = std::move(file)]() mutable {
            // Gone when the call ends: an uncommitted file's temporary
            // goes with it.
            const std::unique_ptr<PrivateFile> owned = std::move(file);
            if (before.valid())
                before.get();
            owned->commit();
        });
    }
    void wait()
    {
        if (_last.valid())
            _last.get();
    }

private:
    std::future<void> _last; // waited for when it goes, as std::async's futures are
};

// One output file, written whole under a temporary name.
template <typename Fn>
std::unique_ptr<PrivateFile> writtenFile(const QString &dir, const char *name, Fn fill)
{
    auto file = std::make_unique<PrivateFile>(dir, QLatin1String(name));
    JsonWriter out(file->device());
    fill(out);
    out.flush();
    return file;
}

// The same, then committed.
template <typename Fn>
void writeFile(const QString &dir, const char *name, CommitChain &commits, Fn fill)
{
    commits.add(writtenFile(dir, name, fill));
}

// The members both stream lists begin with, in their order.
void writeNameIdIcon(JsonWriter &out, const M3uRef &entry, qint64 id)
{
    out.key(QLatin1StringView("name"));
    out.value(entry.name());
    out.key(QLatin1StringView("stream_id"));
    out.value(id);
    out.key(QLatin1StringView("stream_icon"));
    writeUtf8OrEmpty(out, entry.logo());
}

} // namespace

void Converter::passed(int walk, size_t batches)
{
    std::unique_lock lock(_releasing);
    _passed[size_t(walk)] = batches;
    const size_t behind = std::min(_passed[0], _passed[1]);
    for (; _released < behind; ++_released)
        _batches[_released].release();
    _pace.notify_all();
    // Neither walk gets far ahead: what one adds to the index while the
    // other still holds the batches would add to the peak.
    if (batches < _batches.size())
        _pace.wait(lock, [&] { return _passed[size_t(walk)] <= _passed[size_t(1 - walk)] + kLead; });
}

qsizetype Converter::endOf(size_t batch) const
{
    return batch + 1 < _starts.size() ? _starts[batch + 1] : _count;
}

void Converter::writeLiveStreams(JsonWriter &out) const
{
    out.beginArray();
    for (const M3uStreamOut &stream : _live.list) {
        const M3uRef entry = this->entry(stream.entry);
        out.beginObject();
        out.key(QLatin1StringView("num"));
        out.value(stream.num);
        writeNameIdIcon(out, entry, stream.id);
        out.key(QLatin1StringView("epg_channel_id"));
        if (const std::optional<QUtf8StringView> tvgId = entry.tvgId())
            out.value(*tvgId);
        else
            out.value(entry.tvgName().value_or(entry.name()));
        writeStreamCategories(out, stream, _live, _liveCats);
        out.endObject();
    }
    out.endArray();
}

void Converter::writeVodStreams(JsonWriter &out) const
{
    out.beginArray();
    for (const M3uStreamOut &stream : _movies.list) {
        const M3uRef entry = this->entry(stream.entry);
        out.beginObject();
        writeNameIdIcon(out, entry, stream.id);
        writeStreamCategories(out, stream, _movies, _movieCats);
        out.key(QLatin1StringView("container_extension"));
        out.value(QLatin1StringView(kVideoExtensions[stream.videoExt]));
        out.endObject();
    }
    out.endArray();
}

void Converter::indexLinks()
{
    QString decoded;
    QString scratch;
    QByteArray lowered;
    size_t next = 0;
    for (size_t b = 0; b < _batches.size(); ++b) {
        for (const qsizetype end = endOf(b); next < _live.list.size() && _live.list[next].entry < end; ++next) {
            const M3uStreamOut &stream = _live.list[next];
            const M3uRef entry = this->entry(stream.entry);
            _liveUrls.insert(stream.id, entry.url());
            if (const std::optional<TextMapBytes> catchup = entry.catchup(); catchup && !catchup->bytes.isEmpty())
                _catchups.insert(stream.id, *catchup);
            if (const std::optional<QUtf8StringView> tvgId = entry.tvgId()) {
                if (const std::optional<QUtf8StringView> ascii = lowerAsciiId(*tvgId, lowered)) {
                    if (!ascii->isEmpty())
                        _guideIds.insert(stream.id, *ascii);
                } else if (const QStringView guideId = trimSpace(decodeUtf8(*tvgId, decoded)); !guideId.isEmpty()) {
                    _guideIds.insert(stream.id, lowerView(guideId, scratch));
                }
            }
        }
        passed(kLinkWalk, b + 1);
    }
}

void Converter::indexMovies()
{
    size_t nextLive = 0;
    size_t nextMovie = 0;
    for (size_t b = 0; b < _batches.size(); ++b) {
        // The headers of every kind, in playlist order: of the entries
        // with the same link, the last one's are kept.
        const M3uBatch &batch = _batches[b];
        for (const M3uRecord &record : batch.records) {
            const M3uRef entry{&batch, &record};
            if (const std::optional<TextMapBytes> headers = entry.headers())
                _headers.insert(entry.url().toString(), *headers);
        }
        const qsizetype end = endOf(b);
        for (; nextMovie < _movies.list.size() && _movies.list[nextMovie].entry < end; ++nextMovie) {
            const M3uStreamOut &stream = _movies.list[nextMovie];
            const M3uRef entry = this->entry(stream.entry);
            _movieIndex.insert(stream.id, M3uVodView{entry.url(), entry.name(), entry.logo()});
        }
        // The live name keys, made before, only move into the index: here,
        // as the links take longer than the movies.
        for (; nextLive < _live.list.size() && _live.list[nextLive].entry < end; ++nextLive) {
            if (const ArenaSpan key = _nameKeySpans[nextLive]; key.size > 0)
                _nameKeys.insert(_live.list[nextLive].id, QUtf8StringView(_nameKeyTexts.constData() + key.at, key.size));
        }
        passed(kMovieWalk, b + 1);
    }
}

void Converter::writeOutput()
{
    CommitChain commits;
    writeFile(_dir, listfile::liveCategories, commits, [&](JsonWriter &out) { writeCategories(out, _liveCats); });
    writeFile(_dir, listfile::vodCategories, commits, [&](JsonWriter &out) { writeCategories(out, _movieCats); });
    writeFile(_dir, listfile::seriesCategories, commits, [&](JsonWriter &out) { writeCategories(out, _seriesCats); });
    // The series need their episodes, which lie anywhere in the playlist:
    // finished while it is whole, as the two lists, which add nothing to
    // the memory, are written on a second core.
    std::unique_ptr<PrivateFile> liveStreams;
    std::unique_ptr<PrivateFile> vodStreams;
    parallelSlices(2, 2, [&](qsizetype part, qsizetype, qsizetype) {
        if (part == 1) {
            liveStreams = writtenFile(_dir, listfile::liveStreams, [this](JsonWriter &out) { writeLiveStreams(out); });
            vodStreams = writtenFile(_dir, listfile::vodStreams, [this](JsonWriter &out) { writeVodStreams(out); });
            return;
        }
        finishSeries();
        _index.ep = std::move(_episodeUrls).freeze();
        std::exchange(_series, {});
        std::exchange(_seriesIds, {});
    });
    commits.add(std::move(liveStreams));
    commits.add(std::move(vodStreams));

    // The live links go in as they are spelled in the batches: their room
    // is known, and taken once.
    qsizetype linkBytes = 0;
    for (const M3uStreamOut &stream : _live.list)
        linkBytes += entry(stream.entry).url().size();
    _liveUrls.reserveValues(linkBytes);
    // The rest of the playlist's texts go into the index's tables in one
    // pass on two cores, in playlist order; the batches both walks are done
    // with go. The index's first members are frozen at once, for its
    // writer; the others where a core is free.
    parallelSlices(2, 2, [&](qsizetype part, qsizetype, qsizetype) {
        // A walk that fails holds neither the batches nor the other walk.
        struct Done {
            Converter &converter;
            int walk;
            ~Done() { converter.passed(walk, converter._batches.size()); }
        } done{*this, part == 0 ? kMovieWalk : kLinkWalk};
        if (part == 0) {
            indexMovies();
            _index.movie = std::move(_movieIndex).freeze();
        } else {
            indexLinks();
            _index.live = std::move(_liveUrls).freeze();
        }
    });
    releaseTexts();

    // The index is the largest file: written on a second core while this
    // one writes the series and formats the index's last members, and
    // committed last, as it always was, so that a failure leaves the same
    // files behind.
    PrivateFile index(_dir, QLatin1String(M3uIndex::fileName));
    std::exception_ptr indexError;
    std::promise<std::vector<QByteArray>> tailMembers;
    std::future<std::vector<QByteArray>> tail = tailMembers.get_future();
    // Started once its tables are frozen, below.
    std::thread guideKeyer;
    std::thread indexWriter([this, &index, &indexError, &guideKeyer, &tail] {
        try {
            _index.writeJson(
                index.device(),
                [this, &guideKeyer] {
                    guideKeyer.join();
                    return _index.gk;
                },
                [&tail] { return tail.get(); });
        } catch (...) {
            indexError = std::current_exception();
        }
    });
    // Joined on every way out: the thread uses this frame.
    struct Join {
        std::thread &thread;
        ~Join()
        {
            if (thread.joinable())
                thread.join();
        }
    } joinKeyer{guideKeyer}, join{indexWriter}; // the writer first: it may join the keyer itself
    // Kept until the writer has its members or, when the series fail
    // first, an error for them, which ends its wait.
    struct Settle {
        std::promise<std::vector<QByteArray>> &promise;
        bool settled = false;
        ~Settle()
        {
            if (!settled)
                promise.set_exception(std::make_exception_ptr(std::runtime_error("the lists were not written")));
        }
    } settle{tailMembers};
    writeFile(_dir, listfile::series, commits, [&](JsonWriter &out) { out.rawValue(_seriesList); });
    _seriesList.clear();
    _index.tvg = std::move(_guideIds).freeze();
    _index.tvgName = std::move(_nameKeys).freeze();
    // The guide key takes as long as the last members: it is worked out on
    // a third thread and only awaited when the index reaches its end.
    guideKeyer = std::thread([this] { _index.gk = m3uGuideKey(_index); });
    _index.hdr = std::move(_headers).freeze();
    _index.catchup = std::move(_catchups).freeze();
    try {
        tailMembers.set_value(_index.tailMembers());
    } catch (...) {
        tailMembers.set_exception(std::current_exception());
    }
    settle.settled = true;
    indexWriter.join();
    commits.wait();
    if (indexError)
        std::rethrow_exception(indexError);
    index.commit();
}

void Converter::releaseTexts()
{
    std::exchange(_batches, {});
    std::exchange(_live, {});
    std::exchange(_movies, {});
    std::exchange(_batchOf, {});
    std::exchange(_starts, {});
    std::exchange(_nameKeySpans, {});
    std::exchange(_nameKeyTexts, {});
}

} // namespace zelvo
