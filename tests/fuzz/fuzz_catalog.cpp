// A provider's list file (the Xtream-style JSON lists) as the catalogue
// reads it: whole and as a stream, each entry's fields.
#include "data/catalog/listfiles.h"
#include "data/catalog/liststream.h"
#include "fuzz/fuzztarget.h"

using namespace zelvo;

ZELVO_FUZZ_TARGET(catalog)
{
    const auto fields = [](JsonObject entry) {
        const EntryFields f(entry);
        (void)_s(f[Key::name]);
        (void)_int(f[Key::stream_id]);
        (void)_img(f[Key::stream_icon]);
        (void)_catIds(f);
        (void)_rating(f);
    };
    ListReader reader;
    const simdjson::padded_string text(input.data(), size_t(input.size()));
    (void)reader.eachEntry(text, "fuzz.json", fields);
    const std::unique_ptr<ListStream> stream = bytesListStream(input.data(), size_t(input.size()));
    (void)reader.eachEntry(*stream, "fuzz.json", fields);
    (void)_cats(reader.entries(text, "fuzz.json"));
}
