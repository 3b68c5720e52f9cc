// MPEG-TS packets from a live stream: the sync search and the key frames.
#include "features/livetee/tsscan.h"
#include "fuzz/fuzztarget.h"

ZELVO_FUZZ_TARGET(mpegts)
{
    (void)zelvo::tsSyncAt(input);
    (void)zelvo::tsKeyframes(input);
    (void)zelvo::tsKeyframeStart(input);
}
