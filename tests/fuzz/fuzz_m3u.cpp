// An M3U playlist.
#include "data/m3u/m3ufile.h"
#include "fuzz/fuzztarget.h"

#include <QBuffer>

// Hands the input to the playlist parser through an in-memory, read-only device.
ZELVO_FUZZ_TARGET(m3u)
{
    QByteArray bytes = input.toByteArray();
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    (void)zelvo::parseM3u(device);
}
