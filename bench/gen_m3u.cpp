// Writes a large M3U playlist for the conversion benchmark: live channels
// (Xtream-style paths and plain HLS links), movies and series episodes
// mixed, with the attributes, options and pipe header suffixes providers
// write. The content is fixed by the seed, so every run reads the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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

const char *const kCountries[] = {"TR", "DE", "UK", "FR", "NL", "US", "AR", "ES"};
const char *const kLiveGroups[] = {"Spor", "Haber", "Ulusal", "Sinema", "Belgesel", "Çocuk", "Müzik",
                                   "Sports", "News", "Kids", "Documentary", "Entertainment"};
const char *const kQualities[] = {"", " HD", " FHD", " SD", " 4K", " HEVC", " UHD", " FHD RAW"};
const char *const kWords[] = {"Star", "Show", "Kanal", "Haber", "Sport", "Film", "Cine", "Plus", "Max",
                              "Türk", "Gece", "Güneş", "Ekran", "Dünya", "Atlas", "Nova", "Prime"};
const char *const kMovieGroups[] = {"VOD | Aksiyon", "VOD | Komedi", "Filmler | Dram", "Movies | Horror",
                                    "Sinema | Yerli", "Movies | Family"};
const char *const kSeriesGroups[] = {"Diziler | Yerli", "Series | Drama", "Diziler | Yabancı", "TV Shows"};
const char *const kVideo[] = {"mkv", "mp4", "avi"};

std::string words(Rng &rng, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ' ';
        out += rng.pick(kWords);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_m3u OUT.m3u [ENTRIES]\n");
        return 2;
    }
    const long entries = argc > 2 ? std::atol(argv[2]) : 1000000;
    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    Rng rng(20261215);
    std::fprintf(out, "#EXTM3U url-tvg=\"http://epg.example.net/guide.xml.gz\" x-tvg-url=\"http://epg2.example.net/e.xml\"\n");
    const char *const host = "http://line.example-provider.net:8080";
    const char *const login = "user1234/pass5678";
    long series = 0;
    int episode = 0;
    int season = 1;
    std::string show;
    std::string showGroup;
    for (long i = 0; i < entries; ++i) {
        const int kind = rng.below(100);
        if (kind < 60) {
            const char *country = rng.pick(kCountries);
            const std::string name = std::string(country) + ": " + words(rng, 1 + rng.below(2)) + " "
                + std::to_string(rng.below(200)) + rng.pick(kQualities);
            std::fprintf(out, "#EXTINF:-1 tvg-id=\"%s.%ld.%s\" tvg-name=\"%s\" tvg-logo=\"http://logos.example.net/ch/%ld.png\" "
                              "group-title=\"%s | %s\"%s,%s\n",
                         name.c_str() + 4, i % 20000, country, name.c_str(), i % 50000, country,
                         rng.pick(kLiveGroups),
                         rng.percent(10) ? " catchup=\"default\" catchup-days=\"7\"" : "", name.c_str());
            if (rng.percent(3))
                std::fprintf(out, "#EXTVLCOPT:http-user-agent=Player/%d\n", rng.below(9));
            if (rng.percent(70))
                std::fprintf(out, "%s/live/%s/%ld.ts", host, login, 100000 + i);
            else
                std::fprintf(out, "http://cdn%d.example.org/hls/%ld/index.m3u8", rng.below(8), i);
            if (rng.percent(5))
                std::fprintf(out, "|User-Agent=Mozilla%%2F5.0&Referer=http://ref.example.org/");
            std::fputc('\n', out);
        } else if (kind < 85) {
            const std::string name = words(rng, 2 + rng.below(3)) + " (" + std::to_string(1960 + rng.below(65)) + ")";
            std::fprintf(out, "#EXTINF:-1 tvg-id=\"\" tvg-name=\"%s\" tvg-logo=\"http://img.example.net/posters/%ld.jpg\" "
                              "group-title=\"%s\",%s\n",
                         name.c_str(), i, rng.pick(kMovieGroups), name.c_str());
            if (rng.percent(80))
                std::fprintf(out, "%s/movie/%s/%ld.%s\n", host, login, 500000 + i, rng.pick(kVideo));
            else
                std::fprintf(out, "http://vod.example.org/files/%ld.%s\n", i, rng.pick(kVideo));
        } else {
            if (show.empty() || rng.percent(4)) {
                show = words(rng, 1 + rng.below(3)) + " " + std::to_string(++series);
                showGroup = rng.pick(kSeriesGroups);
                episode = 0;
                season = 1;
            }
            if (++episode > 12) {
                episode = 1;
                ++season;
            }
            char marker[64];
            if (rng.percent(80))
                std::snprintf(marker, sizeof marker, "S%02dE%02d", season, episode);
            else
                std::snprintf(marker, sizeof marker, "%d. Sezon %d. Bölüm", season, episode);
            const std::string name = show + " " + marker;
            std::fprintf(out, "#EXTINF:-1 tvg-name=\"%s\" tvg-logo=\"http://img.example.net/series/%ld.jpg\" "
                              "group-title=\"%s\",%s\n",
                         name.c_str(), series, showGroup.c_str(), name.c_str());
            std::fprintf(out, "%s/series/%s/%ld.%s\n", host, login, 900000 + i, rng.pick(kVideo));
        }
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
