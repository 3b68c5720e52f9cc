// Writes a large account folder (the six cached list files) for the catalogue
// benchmark. The content is fixed by the seed, so every run measures the same
// bytes; the values carry the mixed types and spellings that real providers
// send (ids as text or numbers, decimal commas, nulls, odd years).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Live streams, movies and series written; the command line may set others.
int liveStreamCount = 60000;
int movieCount = 150000;
int seriesCount = 30000;

// splitmix64: tiny, and its output does not depend on the standard library.
class Rng {
public:
    explicit Rng(uint64_t seed) : _state(seed) {}
    uint64_t next()
    {
        uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % uint64_t(n)); }
    bool percent(int p) { return below(100) < p; }
    template <typename T, size_t N> const T &pick(const T (&items)[N]) { return items[below(int(N))]; }

private:
    uint64_t _state;
};

// How a provider's encoder writes strings: PHP escapes "/" and, by default,
// every non-ASCII character as \uXXXX; others write raw UTF-8.
struct Style {
    bool escapeSlash;
    bool escapeUnicode;
};

class Json {
public:
    explicit Json(Style style) : _style(style) { _out.reserve(80u << 20); }
    std::string &out() { return _out; }

    Json &raw(std::string_view text) { _out += text; return *this; }
    Json &key(const char *name)
    {
        if (!_first)
            _out += ',';
        _first = false;
        _out += '"';
        _out += name;
        _out += "\":";
        return *this;
    }
    void open() { _out += '{'; _first = true; }
    void close() { _out += '}'; _first = false; }
    Json &num(long long value) { _out += std::to_string(value); return *this; }
    Json &str(std::string_view text)
    {
        _out += '"';
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = text[i];
            if (c == '"' || c == '\\') {
                _out += '\\';
                _out += char(c);
            } else if (c == '/' && _style.escapeSlash) {
                _out += "\\/";
            } else if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                _out += buf;
            } else if (c >= 0x80 && _style.escapeUnicode) {
                i = unicodeEscape(text, i);
            } else {
                _out += char(c);
            }
        }
        _out += '"';
        return *this;
    }

private:
    size_t unicodeEscape(std::string_view text, size_t i)
    {
        const unsigned char c = text[i];
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        uint32_t cp = c & (0x3F >> extra);
        for (int k = 0; k < extra; ++k)
            cp = (cp << 6) | (uint8_t(text[i + 1 + k]) & 0x3F);
        char buf[16];
        if (cp >= 0x10000) {
            cp -= 0x10000;
            std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", 0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF));
        } else {
            std::snprintf(buf, sizeof buf, "\\u%04x", cp);
        }
        _out += buf;
        return i + extra;
    }

    Style _style;
    std::string _out;
    bool _first = true;
};

struct Country {
    const char *code;
    const char *separator; // between the code and the rest of a category name
    const char *kinds[8];
};

const Country kCountries[] = {
    {"UK", " | ", {"General", "Sports", "News", "Movies", "Kids", "Music", "Documentary", "Entertainment"}},
    {"TR", ": ", {"Ulusal", "Spor", "Haber", "Sinema", "Çocuk", "Müzik", "Belgesel", "Eğlence"}},
    {"DE", " • ", {"Allgemein", "Sport", "Nachrichten", "Filme", "Kinder", "Musik", "Doku", "Unterhaltung"}},
    {"FR", " - ", {"Général", "Sport", "Infos", "Cinéma", "Enfants", "Musique", "Docu", "Divertissement"}},
    {"NL", "| ", {"Algemeen", "Sport", "Nieuws", "Films", "Kinderen", "Muziek", "Docu", "Amusement"}},
    {"AR", ": ", {"General", "Sports", "News", "Movies", "Kids", "Music", "Documentary", "Religious"}},
    {"US", " | ", {"Locals", "Sports", "News", "Movies", "Kids", "Music", "Documentary", "Entertainment"}},
    {"IT", " • ", {"Generale", "Sport", "Notizie", "Cinema", "Bambini", "Musica", "Documentari", "Intrattenimento"}},
    {"ES", ": ", {"General", "Deportes", "Noticias", "Cine", "Infantil", "Música", "Documentales", "Ocio"}},
    {"PL", " - ", {"Ogólne", "Sport", "Wiadomości", "Filmy", "Dzieci", "Muzyka", "Dokument", "Rozrywka"}},
};

const char *const kBrands[] = {
    "BBC", "Sky", "Kanal", "ZDF", "TRT", "Show", "Star", "Fox", "Euro", "Nat Geo", "Cartoon", "MTV",
    "CNN", "beIN", "TV8", "ATV", "Arte", "RTL", "Canal", "Rai", "Sat", "Pro", "Dazn", "Eurosport",
    "Discovery", "History", "Animal", "Nick", "Disney", "Cine", "Film", "Planet", "Haber", "Spor",
    "Türk", "Ülke", "Çay", "Şok", "Düğün", "Yıldız"};
const char *const kBrandWords[] = {
    "One", "Two", "Sports", "News", "Cinema", "Max", "Family", "Action", "Kids", "Music", "Plus",
    "Gold", "Life", "World", "Premium", "Comedy", "Drama", "Xtra", "Classic", "Arena", "Global",
    "Select", "Prime", "Live", "Extra"};
// Quality and modifier marks as providers write them, superscripts included.
const char *const kQualities[] = {
    "FHD", "HD", "SD", "4K", "RAW", "HEVC", "50 FPS", "⁴ᴷ", "ᴴᴰ", "FHD HEVC", "HD 50 FPS",
    "H.265", "(Backup)", "[4000 kbps]", "UHD", "1080p", "ᶠᴴᴰ", "HD YEDEK"};
const char *const kSeparators[] = {"==== SPORTS ====", "##### UK #####", "***** NEWS *****",
                                   "~~~~ KIDS ~~~~", "----- TR ULUSAL -----", "____ MOVIES ____"};
const char *const kWords[] = {
    "Last", "Night", "City", "Dark", "Love", "War", "Secret", "Lost", "King", "Queen", "Shadow",
    "River", "Fire", "Ice", "Storm", "Blood", "Heart", "Dream", "Road", "Home", "Star", "Moon",
    "Sun", "Silent", "Broken", "Golden", "Iron", "Wild", "Hidden", "Final", "First", "Black",
    "White", "Red", "Blue", "Ocean", "Mountain", "Island", "Empire", "Kingdom", "Legend", "Hunter",
    "Ghost", "Angel", "Devil", "Winter", "Summer", "Spring", "Autumn", "Time", "Space", "Planet",
    "Mission", "Escape", "Return", "Rise", "Fall", "Journey", "Game", "Code", "Zone", "Edge",
    "Aşk", "Gece", "Şehir", "Kara", "Sevda", "Yol", "Ölüm", "Güneş", "Deniz", "Çocuk", "Kız",
    "Oğlan", "Büyük", "Küçük", "Sır", "Savaş", "Kalp", "Rüya", "Ev", "Yıldız", "Die", "Der",
    "Nacht", "Stadt", "Liebe", "Krieg", "Geheim", "Le", "La", "Nuit", "Amour", "Guerre", "Secret",
    "El", "Noche", "Ciudad", "Amor", "Guerra"};
const char *const kGenres[] = {"Drama", "Crime", "Comedy", "Action & Adventure", "Sci-Fi & Fantasy",
                               "Mystery", "Romance", "Documentary", "Animation", "Family", "Thriller"};
const char *const kPeople[] = {
    "Anna Keller", "Mehmet Yılmaz", "John Carter", "Marie Dubois", "Luca Rossi", "Ayşe Demir",
    "Peter Novak", "Sofia García", "Tom Becker", "Elif Şahin", "James Hill", "Nina Petrova",
    "Ali Kaya", "Clara Weiss", "Jan de Vries", "Emma Clarke"};
const char *const kPlotWords[] = {
    "a", "the", "young", "detective", "family", "secret", "past", "returns", "to", "small", "town",
    "where", "nothing", "is", "what", "it", "seems", "and", "old", "friends", "must", "face",
    "danger", "love", "betrayal", "truth", "before", "time", "runs", "out", "in", "city", "of",
    "lies", "hidden", "war", "between", "two", "worlds"};

struct CategoryRef {
    std::string id;
    int country; // -1 for none
};

std::string title(Rng &rng, int minWords, int maxWords)
{
    std::string text;
    const int n = minWords + rng.below(maxWords - minWords + 1);
    for (int i = 0; i < n; ++i) {
        if (i)
            text += ' ';
        text += rng.pick(kWords);
    }
    return text;
}

std::string picture(Rng &rng, const char *path)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name;
    for (int i = 0; i < 27; ++i)
        name += alphabet[rng.below(62)];
    return std::string("https://image.tmdb.org/t/p/") + path + "/" + name + ".jpg";
}

std::string added(Rng &rng) { return std::to_string(1500000000 + rng.below(220000000)); }

// A category id as providers send it: mostly text, sometimes a number.
void categoryFields(Json &j, Rng &rng, const std::string &id)
{
    if (rng.percent(85))
        j.key("category_id").str(id);
    else
        j.key("category_id").raw(id);
    if (rng.percent(80)) {
        j.key("category_ids").raw("[").raw(id);
        if (rng.percent(5))
            j.raw(",").raw(id);
        j.raw("]");
    } else if (rng.percent(50)) {
        j.key("category_ids").raw("null");
    }
}

void rating(Json &j, Rng &rng)
{
    const int tenths = 10 + rng.below(85);
    const std::string dotted = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    const int form = rng.below(100);
    if (form < 15)
        j.key("rating").str(std::to_string(tenths / 10) + "," + std::to_string(tenths % 10));
    else if (form < 45)
        j.key("rating").raw(dotted);
    else if (form < 80)
        j.key("rating").str(dotted);
    else if (form < 90)
        j.key("rating").str("");
    else if (form < 95)
        j.key("rating").raw("null");
    if (rng.percent(70))
        j.key("rating_5based").raw(std::to_string(tenths / 20.0).substr(0, 4));
    else
        j.key("rating_5based").num(0);
}

void categoryFile(Json &j, const std::vector<std::pair<std::string, std::string>> &cats, Rng &rng)
{
    j.raw("[");
    for (size_t i = 0; i < cats.size(); ++i) {
        if (i)
            j.raw(",");
        j.open();
        if (rng.percent(90))
            j.key("category_id").str(cats[i].first);
        else
            j.key("category_id").raw(cats[i].first);
        j.key("category_name").str(cats[i].second);
        j.key("parent_id").num(0);
        j.close();
    }
    j.raw("]");
}

std::vector<CategoryRef> liveCategories(Json &j, Rng &rng)
{
    std::vector<std::pair<std::string, std::string>> cats;
    std::vector<CategoryRef> refs;
    int id = 1;
    for (int c = 0; c < int(std::size(kCountries)); ++c) {
        for (const char *kind : kCountries[c].kinds) {
            cats.push_back({std::to_string(id), std::string(kCountries[c].code) + kCountries[c].separator + kind});
            refs.push_back({std::to_string(id++), c});
        }
    }
    for (const char *name : {"Sports", "4K Channels", "Radio", "XXX Adult", "Adult 18+"}) {
        cats.push_back({std::to_string(id), name});
        refs.push_back({std::to_string(id++), -1});
    }
    categoryFile(j, cats, rng);
    return refs;
}

void liveStreams(Json &j, Rng &rng, const std::vector<CategoryRef> &cats)
{
    static const int kVariantCounts[] = {1, 2, 2, 3, 3, 3, 4, 4, 5, 3};
    j.raw("[");
    long long streamId = 10000;
    int written = 0;
    int channel = 0;
    while (written < liveStreamCount) {
        const int catIndex = rng.below(int(cats.size()));
        const CategoryRef &cat = cats[size_t(catIndex)];
        const int country = cat.country >= 0 ? cat.country : rng.below(int(std::size(kCountries)));
        std::string base = std::string(kBrands[channel % std::size(kBrands)]) + " "
                           + kBrandWords[(channel / std::size(kBrands)) % std::size(kBrandWords)];
        if (const int series = channel / int(std::size(kBrands) * std::size(kBrandWords))) {
            base += ' ';
            base += std::to_string(series);
        }
        ++channel;
        const int style = rng.below(100);
        std::string prefix;
        if (style < 40)
            prefix = std::string(kCountries[country].code) + ": ";
        else if (style < 55)
            prefix = std::string(kCountries[country].code) + " • ";
        else if (style < 62)
            prefix = std::string("|") + kCountries[country].code + "| ";
        const int variants = rng.pick(kVariantCounts);
        for (int v = 0; v < variants && written < liveStreamCount; ++v) {
            if (written > 0)
                j.raw(",");
            // A heading row now and then, as providers put between groups.
            if (written % 300 == 299) {
                j.open();
                j.key("num").num(written + 1);
                j.key("name").str(rng.pick(kSeparators));
                j.key("stream_type").str("live");
                j.key("stream_id").num(streamId++);
                j.key("stream_icon").str("");
                j.key("epg_channel_id").raw("null");
                j.key("added").str(added(rng));
                j.key("category_id").str(cat.id);
                j.close();
                if (++written == liveStreamCount)
                    break;
                j.raw(",");
            }
            std::string name = prefix + base;
            if (v > 0 || rng.percent(70))
                name += std::string(" ") + rng.pick(kQualities);
            if (rng.percent(3))
                for (char &c : name)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
            j.open();
            if (rng.percent(90))
                j.key("num").num(written + 1);
            else
                j.key("num").str(std::to_string(written + 1));
            j.key("name").str(name);
            j.key("stream_type").str("live");
            if (rng.percent(75))
                j.key("stream_id").num(streamId++);
            else
                j.key("stream_id").str(std::to_string(streamId++));
            const int icon = rng.below(100);
            if (icon < 80)
                j.key("stream_icon").str("http://logos.iptv-cdn.example/picons/" + std::to_string(channel) + ".png");
            else if (icon < 90)
                j.key("stream_icon").str("");
            else
                j.key("stream_icon").raw("null");
            if (rng.percent(70))
                j.key("epg_channel_id").str(base.substr(0, base.find(' ')) + std::to_string(channel) + ".uk");
            else
                j.key("epg_channel_id").raw(rng.percent(50) ? "null" : "\"\"");
            if (rng.percent(85))
                j.key("added").str(added(rng));
            else
                j.key("added").raw(added(rng));
            j.key("is_adult").str("0");
            j.key("thumbnail").str("");
            categoryFields(j, rng, cat.id);
            j.key("custom_sid").str("");
            j.key("tv_archive").num(rng.percent(10) ? 1 : 0);
            j.key("direct_source").str("");
            j.key("tv_archive_duration").raw(rng.percent(50) ? "0" : "\"0\"");
            j.close();
            ++written;
        }
    }
    j.raw("]");
}

std::vector<std::string> titleCategories(Json &j, Rng &rng, bool series)
{
    static const char *const genres[] = {"Action", "Comedy", "Drama", "Horror", "Thriller", "Sci-Fi",
                                         "Animation", "Documentary", "Romance", "Family", "Crime", "War"};
    static const char *const langs[] = {"EN | ", "TR: ", "DE - ", "FR • ", "AR: ", "NL | ", "ES - ", ""};
    std::vector<std::pair<std::string, std::string>> cats;
    int id = series ? 500 : 100;
    for (const char *lang : langs)
        for (const char *genre : genres)
            cats.push_back({std::to_string(id++), std::string(lang) + genre});
    for (const char *name : {"4K Movies", "Netflix", "Disney+", "Yerli Diziler", "18+ Adult", "XXX Movies"})
        cats.push_back({std::to_string(id++), name});
    categoryFile(j, cats, rng);
    std::vector<std::string> ids;
    for (const auto &cat : cats)
        ids.push_back(cat.first);
    return ids;
}

void year(Json &j, Rng &rng, int value)
{
    const int form = rng.below(100);
    if (form < 40)
        j.key("year").str(std::to_string(value));
    else if (form < 50)
        j.key("year").num(value);
    else if (form < 60)
        j.key("year").num(0);
    else if (form < 70)
        j.key("year").str("");
    // otherwise missing
}

std::string titleName(Rng &rng, const std::string &words, int yearValue)
{
    const int form = rng.below(100);
    const std::string y = std::to_string(yearValue);
    if (form < 40)
        return words + " (" + y + ")";
    if (form < 50)
        return "TR: " + words + " (" + y + ")";
    if (form < 60)
        return words + " - " + y;
    if (form < 65)
        return words + " [4K]";
    return words;
}

void movies(Json &j, Rng &rng, const std::vector<std::string> &cats)
{
    static const char *const extensions[] = {"mkv", "mp4", "mp4", "avi", "ts"};
    j.raw("[");
    for (int i = 0; i < movieCount; ++i) {
        if (i)
            j.raw(",");
        const int y = 1950 + rng.below(75);
        const std::string words = title(rng, 1, 4);
        // About one title in fifty sits in one of the two adult categories.
        const std::string &cat = rng.percent(2) ? cats[cats.size() - 1 - size_t(rng.below(2))]
                                                : cats[size_t(rng.below(int(cats.size()) - 2))];
        j.open();
        j.key("num").num(i + 1);
        j.key("name").str(titleName(rng, words, y));
        j.key("title").str(words);
        year(j, rng, y);
        j.key("stream_type").str("movie");
        if (rng.percent(80))
            j.key("stream_id").num(200000 + i);
        else
            j.key("stream_id").str(std::to_string(200000 + i));
        j.key("stream_icon").str(rng.percent(90) ? picture(rng, "w600_and_h900_bestv2") : "");
        rating(j, rng);
        j.key("added").str(added(rng));
        j.key("is_adult").num(0);
        categoryFields(j, rng, cat);
        j.key("container_extension").str(rng.pick(extensions));
        j.key("custom_sid").raw(rng.percent(50) ? "null" : "\"\"");
        j.key("direct_source").str("");
        if (rng.percent(60))
            j.key("tmdb").str(std::to_string(1000 + rng.below(900000)));
        else
            j.key("tmdb").num(1000 + rng.below(900000));
        j.key("trailer").str("");
        j.close();
    }
    j.raw("]");
}

void series(Json &j, Rng &rng, const std::vector<std::string> &cats)
{
    j.raw("[");
    for (int i = 0; i < seriesCount; ++i) {
        if (i)
            j.raw(",");
        const int y = 1970 + rng.below(55);
        const std::string words = title(rng, 1, 3);
        const std::string &cat = rng.percent(2) ? cats[cats.size() - 1 - size_t(rng.below(2))]
                                                : cats[size_t(rng.below(int(cats.size()) - 2))];
        std::string plot;
        for (int w = 0, n = 65 + rng.below(40); w < n; ++w)
            plot += std::string(w ? " " : "") + rng.pick(kPlotWords);
        plot += ".";
        std::string cast;
        for (int p = 0; p < 4; ++p)
            cast += std::string(p ? ", " : "") + rng.pick(kPeople);
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, 1 + rng.below(12), 1 + rng.below(28));
        j.open();
        j.key("num").num(i + 1);
        j.key("name").str(titleName(rng, words, y));
        j.key("title").str(words);
        year(j, rng, y);
        j.key("stream_type").str("series");
        if (rng.percent(80))
            j.key("series_id").num(i + 1);
        else
            j.key("series_id").str(std::to_string(i + 1));
        j.key("cover").str(picture(rng, "w600_and_h900_bestv2"));
        j.key("plot").str(plot);
        j.key("cast").str(cast);
        j.key("director").str(rng.pick(kPeople));
        j.key("genre").str(std::string(rng.pick(kGenres)) + ", " + rng.pick(kGenres));
        const int release = rng.below(100);
        if (release < 70)
            j.key("releaseDate").str(date);
        else if (release < 85)
            j.key("releaseDate").str("");
        else
            j.key("releaseDate").raw("null");
        j.key("release_date").str(date);
        j.key("last_modified").str(added(rng));
        rating(j, rng);
        j.key("backdrop_path").raw("[").str(picture(rng, "w1280")).raw("]");
        j.key("youtube_trailer").str("");
        j.key("tmdb").str(std::to_string(1000 + rng.below(200000)));
        j.key("episode_run_time").str(std::to_string(20 + rng.below(40)));
        categoryFields(j, rng, cat);
        j.close();
    }
    j.raw("]");
}

bool save(const std::filesystem::path &dir, const char *name, const std::string &text)
{
    const std::filesystem::path path = dir / name;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: gen_catalog OUTDIR [LIVE MOVIES SERIES]\n");
        return 2;
    }
    if (argc == 5) {
        int *counts[] = {&liveStreamCount, &movieCount, &seriesCount};
        for (int i = 0; i < 3; ++i) {
            char *end = nullptr;
            const long n = std::strtol(argv[2 + i], &end, 10);
            if (*end != '\0' || n < 0 || n > 10'000'000) {
                std::fprintf(stderr, "gen_catalog: not a count: %s\n", argv[2 + i]);
                return 2;
            }
            *counts[i] = int(n);
        }
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "gen_catalog: cannot create %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    Rng rng(20240501);
    const Style php{true, true};
    const Style phpSlashes{true, false};
    const Style plain{false, false};
    struct Output {
        const char *name;
        Json json;
    };
    std::vector<Output> outputs;
    {
        Json cats(php), streams(php);
        const auto refs = liveCategories(cats, rng);
        liveStreams(streams, rng, refs);
        outputs.push_back({"get_live_categories.json", std::move(cats)});
        outputs.push_back({"get_live_streams.json", std::move(streams)});
    }
    {
        Json cats(phpSlashes), items(phpSlashes);
        movies(items, rng, titleCategories(cats, rng, false));
        outputs.push_back({"get_vod_categories.json", std::move(cats)});
        outputs.push_back({"get_vod_streams.json", std::move(items)});
    }
    {
        Json cats(plain), items(plain);
        series(items, rng, titleCategories(cats, rng, true));
        outputs.push_back({"get_series_categories.json", std::move(cats)});
        outputs.push_back({"get_series.json", std::move(items)});
    }
    size_t total = 0;
    for (Output &o : outputs) {
        if (!save(dir, o.name, o.json.out())) {
            std::fprintf(stderr, "gen_catalog: cannot write %s\n", o.name);
            return 1;
        }
        total += o.json.out().size();
    }
    std::printf("gen_catalog: wrote %.1f MB to %s\n", double(total) / (1 << 20), argv[1]);
    return 0;
}
