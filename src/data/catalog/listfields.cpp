/*
 * Turns the loosely typed values of a parsed entry into strings, integers, ratings, image
 * addresses and category id lists. EntryFields walks an entry once and files the known keys into
 * slots; the readers then take their slots and answer with an empty text, 0 or nullopt where a
 * value does not fit. Elements and many of the text views point into the parsed document, which
 * must outlive them. Texts become QStrings of their own at the end, through a TextPool where equal
 * ones should share their characters.
 */
#include "data/catalog/listfiles.h"

// The entries' fields, read leniently: each value in the form a reader
// asks for, whatever the provider sent.

#include "core/textfold.h"
#include "data/catalog/jsonelement.h"

#include <QVarLengthArray>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zelvo {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

int keyIndex(std::string_view key)
{
    // Compares key.size() bytes, which is the name's full length only because each name stands
    // under the case of its own length. A new key must go under its exact length, or memcmp reads
    // past the literal or matches a mere prefix.
    auto is = [&](const char *name) { return std::memcmp(key.data(), name, key.size()) == 0; };
    auto k = [](Key key) { return static_cast<int>(key); };
    switch (key.size()) {
    case 3:
        if (is("num")) return k(Key::num);
        break;
    case 4:
        if (is("name")) return k(Key::name);
        if (is("year")) return k(Key::year);
        if (is("plot")) return k(Key::plot);
        if (is("cast")) return k(Key::cast);
        break;
    case 5:
        if (is("added")) return k(Key::added);
        if (is("genre")) return k(Key::genre);
        if (is("cover")) return k(Key::cover);
        break;
    case 6:
        if (is("rating")) return k(Key::rating);
        break;
    case 9:
        if (is("stream_id")) return k(Key::stream_id);
        if (is("series_id")) return k(Key::series_id);
        break;
    case 11:
        if (is("category_id")) return k(Key::category_id);
        if (is("stream_icon")) return k(Key::stream_icon);
        if (is("releaseDate")) return k(Key::releaseDate);
        break;
    case 12:
        if (is("category_ids")) return k(Key::category_ids);
        break;
    case 13:
        if (is("category_name")) return k(Key::category_name);
        if (is("last_modified")) return k(Key::last_modified);
        if (is("rating_5based")) return k(Key::rating_5based);
        break;
    case 14:
        if (is("epg_channel_id")) return k(Key::epg_channel_id);
        break;
    case 19:
        if (is("container_extension")) return k(Key::container_extension);
        break;
    default:
        break;
    }
    // EntryFields skips keys that give -1.
    return -1;
}

// A real as JavaScript and Dart print it: shortest round-trip digits, ".0"
// kept on integral values, exponent form below 1e-6 and from 1e21 on.
std::string_view formatDouble(double value, char *buf, size_t size)
{
    const double magnitude = std::fabs(value);
    if (value == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        // Two bytes are held back for the ".0" added below: 5 prints as "5" and leaves as "5.0",
        // while 7.25 already has its point and stays as it is.
        auto [end, ec] = std::to_chars(buf, buf + size - 2, value, std::chars_format::fixed);
        if (ec != std::errc())
            return {};
        if (std::memchr(buf, '.', size_t(end - buf)) == nullptr) {
            *end++ = '.';
            *end++ = '0';
        }
        return {buf, size_t(end - buf)};
    }
    auto [end, ec] = std::to_chars(buf, buf + size, value, std::chars_format::scientific);
    if (ec != std::errc())
        return {};
    // "1e-07" -> "1e-7": no leading zeros in the exponent
    char *e = static_cast<char *>(std::memchr(buf, 'e', size_t(end - buf)));
    // e + 2 steps over the "e" and the sign. In "1e-07" digits is at "07" and first moves on to
    // "7", so one byte is closed up. The loop stops at the last digit, so an exponent never loses
    // all of them.
    if (e != nullptr && e + 2 < end) {
        char *digits = e + 2;
        char *first = digits;
        while (first + 1 < end && *first == '0')
            ++first;
        if (first != digits) {
            std::memmove(digits, first, size_t(end - first));
            end -= first - digits;
        }
    }
    return {buf, size_t(end - buf)};
}

// Decodes the code point that starts at text[i] (text is valid UTF-8).
char32_t decodeAt(std::string_view text, size_t i, size_t *length)
{
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        *length = 1;
        return b;
    }
    const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    // The mask drops the length bits of the first byte, then each following byte adds six bits.
    // For E2 82 AC n is 3, the mask is 0x0F, and the value grows from 0x2 to 0x82 to 0x20AC.
    char32_t cp = b & (0xFF >> (n + 1));
    for (size_t k = 1; k < n && i + k < text.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    *length = n;
    return cp;
}

// A decimal real as Dart reads one: optional sign, "Infinity" and "NaN"
// spelled out, no hexadecimal; unparsable gives nullopt.
std::optional<double> parseReal(std::string_view text)
{
    text = trimUtf8(text);
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    bool sign = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        sign = true;
        text.remove_prefix(1);
    }
    if (text == "Infinity")
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    if (text == "NaN" && !sign)
        return std::numeric_limits<double>::quiet_NaN();
    // from_chars would take a minus sign, "inf" and "nan" by itself; asking for a digit or a point
    // first refuses "+-5", "--5" and "inf".
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                     std::chars_format::general);
    // Tested before ec, since from_chars sets end past the whole number even when it is out of
    // range. Trailing text refuses the value: "7.5/10" stops at the slash.
    if (end != text.data() + text.size())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // too large reads as infinity, too small as zero
        const size_t e = text.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        // from_chars leaves value untouched when out of range, so the exponent's sign decides:
        // "1e-400" becomes 0 and "1e400" infinity.
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

double ratingPart(const Field &field)
{
    // 0 stands for a missing or unreadable rating, which sends _rating on to its second field.
    if (!field)
        return 0;
    switch (field->type()) {
    case element_type::INT64:
        return double(as<int64_t>(*field));
    case element_type::UINT64:
        return double(as<uint64_t>(*field));
    case element_type::DOUBLE:
        return as<double>(*field);
    case element_type::STRING: {
        std::string_view text = as<std::string_view>(*field);
        if (text.find(',') == std::string_view::npos)
            return parseReal(text).value_or(0);
        // Provider text may use a decimal comma: "7,5" reads as 7.5. With every comma replaced,
        // "1,234.5" becomes "1.234.5", which does not parse and gives 0.
        std::string dotted(text);
        for (char &c : dotted)
            if (c == ',')
                c = '.';
        return parseReal(dotted).value_or(0);
    }
    default:
        return 0; // true, false, arrays and objects never read as numbers
    }
}

} // namespace

EntryFields::EntryFields(JsonObject entry)
{
    for (auto field : entry) {
        const int index = keyIndex(field.key);
        // When an entry repeats a key, its last value wins.
        if (index >= 0)
            _fields[index] = field.value;
    }
}

QString TextPool::get(std::string_view utf8)
{
    // A hit returns a QString that shares the first one's characters, so equal ids have one
    // address. indexByCategory looks up its lists by that address and hashes each text once.
    const auto it = _byUtf8.find(utf8);
    if (it != _byUtf8.cend())
        return it->second;
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    _byUtf8.emplace(std::string(utf8), text);
    return text;
}

QString TextPool::get(const QString &text)
{
    // Hands back the QString stored first, so equal texts from separate buffers end up sharing
    // one.
    auto it = _byText.constFind(text);
    if (it != _byText.cend())
        return *it;
    _byText.insert(text, text);
    return text;
}

QStringList TextPool::one(const QString &pooled)
{
    // Keyed by the address of the characters, not by their content, so the text must come from the
    // pool for equal ids to meet. The stored list holds the text itself, which keeps that address
    // from being reused for another.
    const auto [found, added] = _ones.try_emplace(pooled.constData());
    if (added)
        found->second = QStringList{pooled};
    return found->second;
}

// The view points into the document, a literal or scratch. It must be used or copied before
// scratch is written again or goes away.
std::string_view textForm(const Field &value, std::string &scratch)
{
    if (!value)
        return {};
    switch (value->type()) {
    case element_type::STRING:
        return as<std::string_view>(*value);
    case element_type::INT64: {
        // The longest 64-bit integer takes 20 characters, sign included, so the conversion cannot
        // run out of room and ec needs no test.
        scratch.resize(24);
        auto [end, ec] = std::to_chars(scratch.data(), scratch.data() + scratch.size(),
                                       as<int64_t>(*value));
        return {scratch.data(), size_t(end - scratch.data())};
    }
    case element_type::UINT64: {
        scratch.resize(24);
        auto [end, ec] = std::to_chars(scratch.data(), scratch.data() + scratch.size(),
                                       as<uint64_t>(*value));
        return {scratch.data(), size_t(end - scratch.data())};
    }
    case element_type::DOUBLE:
        scratch.resize(400); // fixed notation of values just below 1e21 fits easily
        return formatDouble(as<double>(*value), scratch.data(), scratch.size());
    case element_type::BOOL:
        return as<bool>(*value) ? std::string_view("true") : std::string_view("false");
    case element_type::NULL_VALUE:
        return {};
    case element_type::ARRAY:
    case element_type::OBJECT:
        scratch = simdjson::minify(*value);
        return scratch;
    }
    return {};
}

QString _s(const Field &value)
{
    std::string scratch;
    const std::string_view text = textForm(value, scratch);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

qint64 _int(const Field &value)
{
    if (!value)
        return 0;
    switch (value->type()) {
    case element_type::INT64:
        return as<int64_t>(*value);
    case element_type::DOUBLE: {
        // Cuts towards zero: 7.9 gives 7 and -7.9 gives -7. As a double the upper bound rounds to
        // 2^63, itself one too large, hence >= in the test.
        const double d = std::trunc(as<double>(*value));
        // clamp: the conversion of an out-of-range real is undefined
        if (d >= 9223372036854775807.0)
            return std::numeric_limits<qint64>::max();
        if (d <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    case element_type::STRING:
        // Stricter than the real branch: the number 12.7 reads as 12, the string "12.7" as 0.
        return parseDecimalInt(as<std::string_view>(*value));
    default:
        // unsigned beyond the signed range, booleans, arrays and objects:
        // their text forms do not parse as a signed 64-bit integer
        return 0;
    }
}

std::string_view imageUtf8(const Field &value)
{
    // only a string's text form can begin with "http"
    if (!value || value->type() != element_type::STRING)
        return {};
    // Trimmed first, so that leading white space does not hide the prefix. The comparison is
    // case-sensitive, and "https" passes as well.
    const std::string_view text = trimUtf8(as<std::string_view>(*value));
    if (text.substr(0, 4) != "http")
        return {};
    return text;
}

std::optional<QString> _img(const Field &value)
{
    // Empty can stand for "no image", as an accepted text has at least its four-character prefix.
    const std::string_view text = imageUtf8(value);
    if (text.empty())
        return std::nullopt;
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QStringList _catIds(const EntryFields &entry, TextPool *pool)
{
    QVarLengthArray<QString, 4> ids;
    std::string scratch;
    auto add = [&](std::string_view text) {
        if (text.empty())
            return;
        // Makes a QString of the text at once, because the next textForm call may overwrite
        // scratch. Ids are compared as text, so the number 5 and the string "5" are one id.
        QString id = pool ? pool->get(text) : QString::fromUtf8(text.data(), qsizetype(text.size()));
        if (!ids.contains(id))
            ids.append(std::move(id));
    };
    // The single id goes first and the order of arrival is kept: category_id 5 with category_ids
    // ["7", 5] gives "5", "7". Null or missing values have an empty text and are dropped.
    add(textForm(entry[Key::category_id], scratch));
    const Field &many = entry[Key::category_ids];
    if (many && many->type() == element_type::ARRAY) {
        for (element item : as<simdjson::dom::array>(*many))
            add(textForm(Field(item), scratch));
    }
    // most items list one category: they share its list
    if (pool && ids.size() == 1)
        return pool->one(ids.front());
    return QStringList(ids.cbegin(), ids.cend());
}

double _rating(const EntryFields &entry)
{
    double rating = ratingPart(entry[Key::rating]);
    // A missing, unreadable, zero or negative rating falls back to the five-point one, doubled:
    // 4.2 becomes 8.4.
    if (rating <= 0)
        rating = ratingPart(entry[Key::rating_5based]) * 2;
    // NaN passes the <= 0 test above without a fallback, and would pass the cap below too, so it
    // is caught here. Infinity is capped to 10.
    if (std::isnan(rating) || rating < 0)
        return 0;
    return rating > 10 ? 10 : rating;
}

QList<Category> _cats(const std::vector<JsonObject> &entries)
{
    QList<Category> categories;
    categories.reserve(qsizetype(entries.size()));
    for (const JsonObject &entry : entries) {
        const EntryFields fields(entry);
        // Each entry gives one category, in file order, even when its id or name is missing and
        // reads as empty.
        const QString name = _s(fields[Key::category_name]);
        categories.append(Category{_s(fields[Key::category_id]), trimmedSpace(name),
                                   normalizeForSearch(name), 0});
    }
    return categories;
}

qint64 parseDecimalInt(std::string_view text)
{
    text = trimUtf8(text);
    // from_chars accepts a minus sign but no plus, so the plus is taken off by hand.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9')
            return 0; // "+-5", "+ 5"
    }
    qint64 value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // The whole text must be one number in range: "12abc", "12.5", an empty text and an overflow
    // all give 0.
    if (ec != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

std::string_view trimUtf8(std::string_view text)
{
    // Relies on valid UTF-8, as a character's length is taken from its first byte alone. The
    // result is a view into the caller's bytes.
    size_t begin = 0;
    while (begin < text.size()) {
        size_t length = 1;
        const char32_t cp = decodeAt(text, begin, &length);
        if (!isPatternSpace(cp))
            break;
        begin += length;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = end - 1;
        // Steps back over continuation bytes (10xxxxxx) to the first byte of the last character,
        // two steps for a three-byte one. Stopping at begin keeps the scan out of what was trimmed
        // in front.
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        size_t length = 1;
        const char32_t cp = decodeAt(text, start, &length);
        if (!isPatternSpace(cp))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace zelvo
