// A bare libmpv player in a window of its own, for comparison with the
// program's players: plays one URL with libmpv's defaults (its own video
// output, no audio device) for the given seconds, and prints a line every
// step seconds: "<seconds> <resident MB> <frame-drop-count> <vo-drop-frame-count>".
//
// Usage: bench_mpvref <url> <seconds> <step>
#include <mpv/client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads this process's resident set from the kernel's status text, where it stands in kB: 204800
// becomes 200.0. Gives -1 when the file or the line is missing.
double residentMb()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status)) {
        // The 6 is the length of "VmRSS:". strtol skips the blanks after it and stops at the unit.
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kb = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kb < 0 ? -1 : double(kb) / 1024;
}

// Gives -1 when mpv cannot supply the property, which keeps "not available" apart from a true
// count of 0.
long long counter(mpv_handle *mpv, const char *name)
{
    int64_t value = -1;
    return mpv_get_property(mpv, name, MPV_FORMAT_INT64, &value) >= 0 ? (long long)value : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_mpvref <url> <seconds> <step>\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    // A step of zero, below zero or not a number falls back to the whole duration; with a step of
    // 0 the next print time would not move on.
    const double step = std::atof(argv[3]) > 0 ? std::atof(argv[3]) : seconds;
    mpv_handle *mpv = mpv_create();
    if (!mpv)
        return 1;
    // The options are set before mpv_initialize, since "config" has to be known before mpv would
    // read its configuration files.
    mpv_set_option_string(mpv, "ao", "null");
    mpv_set_option_string(mpv, "terminal", "no");
    mpv_set_option_string(mpv, "config", "no");
    mpv_set_option_string(mpv, "geometry", "640x360");
    if (mpv_initialize(mpv) < 0) {
        std::fprintf(stderr, "libmpv did not start\n");
        return 1;
    }
    const char *load[] = {"loadfile", argv[1], nullptr};
    // Success means the command was accepted; a stream that fails to open is reported later by an
    // end-of-file event.
    if (mpv_command(mpv, load) < 0) {
        std::fprintf(stderr, "libmpv refused the URL\n");
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    auto next = start + std::chrono::duration<double>(step);
    bool ended = false;
    while (!ended && Clock::now() < until) {
        // Sleeps until the next print or the end, whichever is nearer.
        const auto wake = next < until ? next : until;
        const double left = std::chrono::duration<double>(wake - Clock::now()).count();
        if (left > 0) {
            // The wait is at most half a second. When nothing happens mpv returns an event of type
            // none, not a null pointer.
            const mpv_event *event = mpv_wait_event(mpv, left < 0.5 ? left : 0.5);
            if (event->event_id == MPV_EVENT_SHUTDOWN)
                ended = true;
            if (event->event_id == MPV_EVENT_END_FILE) {
                const auto *end = static_cast<const mpv_event_end_file *>(event->data);
                // A redirect means the entry was replaced by others, as with a playlist, and
                // playing goes on.
                ended = end && end->reason != MPV_END_FILE_REASON_REDIRECT;
            }
        }
        // Checked after the wait in the same pass, so with 120 s and a step of 60 the line due at
        // 120 is still printed before the loop ends.
        if (Clock::now() >= next || ended) {
            std::printf("%.0f %.1f %lld %lld%s\n", std::chrono::duration<double>(Clock::now() - start).count(),
                        residentMb(), counter(mpv, "frame-drop-count"), counter(mpv, "vo-drop-frame-count"),
                        ended ? " ended" : "");
            // Output into a pipe is fully buffered; flushing lets the reader have the lines even
            // if this process is killed.
            std::fflush(stdout);
            // Counted from the planned time, not from now, so late lines do not add up to a drift.
            next += std::chrono::duration<double>(step);
        }
    }
    mpv_terminate_destroy(mpv);
    return 0;
}
