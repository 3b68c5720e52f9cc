#pragma once

// Reading the six cached list files of an account. Provider data is read
// leniently: any field may be missing, null, a number where text is expected
// or the reverse; a field that cannot be read gives its empty value.

#include "data/catalog/catalog.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelvo {

// The file names, one per server action.
namespace listfile {
inline constexpr const char *liveCategories = "get_live_categories.json";
inline constexpr const char *vodCategories = "get_vod_categories.json";
inline constexpr const char *seriesCategories = "get_series_categories.json";
inline constexpr const char *liveStreams = "get_live_streams.json";
inline constexpr const char *vodStreams = "get_vod_streams.json";
inline constexpr const char *series = "get_series.json";
} // namespace listfile

using JsonObject = simdjson::dom::object;
// One field of an entry; nullopt when the entry does not have it.
using Field = std::optional<simdjson::dom::element>;

class ListSetView;
class ListStream;
class ListWindow;

// The bytes of one list file, padded for the JSON reader. A missing file
// gives no bytes; a file that exists but cannot be read throws
// CatalogReadError.
simdjson::padded_string readListFile(const QString &path);
// The same for the committed copy of a file of an account folder; modified,
// when given, gets its modification time (invalid when it is missing).
simdjson::padded_string readListFile(const ListSetView &view, const char *name, QDateTime *modified = nullptr);

// Reads list files one at a time with one parser; a build has one reader
// per thread. The parser's working memory goes back after each file, and a
// file's document lives only until the next file is read (or release()), so
// that a reader holds one file's document at a time, or with eachEntry one
// entry's.
class ListReader {
public:
    // The entries of a list file in file order: the items of a top-level
    // array, or the values of a top-level object, that are objects. Invalid
    // JSON gives no entries; bytes that are not UTF-8 throw CatalogReadError
    // (fileName names the file in the message). The objects point into the
    // current document.
    std::vector<JsonObject> entries(const simdjson::padded_string &text, const char *fileName);
    // The same entries handed to each one at a time, for the large lists:
    // the file is walked as a stream and only the current entry has a
    // document, so a file never has one whole. False, after any number of
    // calls, when the file is not valid JSON: the caller then drops what it
    // was given, as entries() gives nothing for such a file. The object is
    // valid during its call only.
    template <typename Each>
    bool eachEntry(const simdjson::padded_string &text, const char *fileName, Each each);
    // The same read from a stream, a piece at a time: a list's bytes are
    // never in memory whole. Bytes that are not UTF-8 throw once they are
    // reached, possibly after entries went out; the stream is read to its
    // end either way.
    template <typename Each>
    bool eachEntry(ListStream &stream, const char *fileName, Each each);
    void release();

private:
    bool walk(const simdjson::padded_string &text, const char *fileName,
              void (*call)(void *, JsonObject), void *context);
    bool walk(ListStream &stream, const char *fileName, void (*call)(void *, JsonObject), void *context);
    bool walkWhole(const simdjson::padded_string &text, const char *fileName,
                   void (*call)(void *, JsonObject), void *context);
    bool items(ListWindow &window, const char *fileName, void (*call)(void *, JsonObject), void *context);

    simdjson::dom::parser _parser;
    std::optional<simdjson::dom::document> _document;
};

template <typename Each>
bool ListReader::eachEntry(const simdjson::padded_string &text, const char *fileName, Each each)
{
    return walk(text, fileName, [](void *context, JsonObject entry) { (*static_cast<Each *>(context))(entry); },
                &each);
}

template <typename Each>
bool ListReader::eachEntry(ListStream &stream, const char *fileName, Each each)
{
    return walk(stream, fileName, [](void *context, JsonObject entry) { (*static_cast<Each *>(context))(entry); },
                &each);
}

std::vector<JsonObject> _list(ListReader &reader, const simdjson::padded_string &text,
                              const char *fileName = "list file");
std::vector<JsonObject> _list(ListReader &reader, const QByteArray &text,
                              const char *fileName = "list file");

// The fields the readers use, found in one pass over an entry. A key that
// occurs twice counts with its last value, as common JSON decoders do.
enum class Key {
    category_id, category_ids, category_name, stream_id, series_id, name, stream_icon,
    epg_channel_id, added, num, year, rating, rating_5based, container_extension,
    releaseDate, plot, genre, cast, cover, last_modified, count_
};

class EntryFields {
public:
    explicit EntryFields(JsonObject entry);
    const Field &operator[](Key key) const { return _fields[static_cast<int>(key)]; }

private:
    Field _fields[static_cast<int>(Key::count_)];
};

// Shares equal short texts (category ids, extensions) between items.
class TextPool {
public:
    QString get(std::string_view utf8);
    QString get(const QString &text);
    // A list of one text that get() gave, shared by every item that lists
    // only that text.
    QStringList one(const QString &pooled);

private:
    std::unordered_map<const QChar *, QStringList> _ones; // by the pooled text's block
    // Looked up once or twice per item: the standard hash of the bytes is
    // a fraction of the cost of Qt's seeded one.
    struct BytesHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, QString, BytesHash, std::equal_to<>> _byUtf8;
    QHash<QString, QString> _byText;
};

// The text form of a value, as UTF-8. Strings view the document; numbers
// and other values are written into scratch.
std::string_view textForm(const Field &value, std::string &scratch);

// text: null or missing gives ""; a string unchanged; an integer in decimal;
// a real in its shortest form keeping ".0" (7.0, 42.9); true/false; an
// array or object as minified JSON.
QString _s(const Field &value);
// integer: integers unchanged (an unsigned one beyond the signed 64-bit range
// gives 0); reals truncated toward zero; other values in text form, trimmed,
// parsed as a decimal integer with an optional sign; 0 when that fails.
qint64 _int(const Field &value);
// picture address: the text form, trimmed, when it begins with "http".
std::optional<QString> _img(const Field &value);
// The same as UTF-8 viewing the document; empty when _img gives nothing.
std::string_view imageUtf8(const Field &value);
// "category_id" when not empty, then the items of a "category_ids" array;
// no empty texts, no repeats, first-seen order.
QStringList _catIds(const EntryFields &entry, TextPool *pool = nullptr);
// 0 to 10 from "rating" (decimal comma allowed), else twice "rating_5based".
double _rating(const EntryFields &entry);

// The entries of a category file as categories with count 0: the name
// trimmed, its search form made from the name before trimming.
QList<Category> _cats(const std::vector<JsonObject> &entries);

// Helpers the readers share.
qint64 parseDecimalInt(std::string_view text);   // trimmed, optional sign; 0 on failure
std::string_view trimUtf8(std::string_view text); // pattern white space (textfold.h) at both ends

} // namespace zelvo
