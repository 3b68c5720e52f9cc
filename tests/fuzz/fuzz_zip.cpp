// A subtitle service's ZIP archive.
#include "features/subtitles/ziparchive.h"
#include "fuzz/fuzztarget.h"

ZELVO_FUZZ_TARGET(zip)
{
    (void)zelvo::unzipSubtitles(input.toByteArray());
}
