#!/usr/bin/env python3
"""Writes the test archives of the subtitle tests into the folder given."""
import io
import struct
import os
import sys
import zipfile
import zlib

out = sys.argv[1]
big = bool(len(sys.argv) > 2 and sys.argv[2] == "bomb")


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek in: it writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def srt(text, lines=1):
    return "".join(f"{i + 1}\n00:00:0{i % 10},000 --> 00:00:0{i % 10},500\n{text} {i}\n\n" for i in range(lines)).encode()


def save(name, build):
    with zipfile.ZipFile(os.path.join(out, name), "w") as z:
        build(z)


def mixed(z):
    z.writestr(zipfile.ZipInfo("stored.srt"), srt("stored"), compress_type=zipfile.ZIP_STORED)
    z.writestr("folder/Movie.srt", srt("deflated", 50), compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("__MACOSX/._Movie.srt", b"junk", compress_type=zipfile.ZIP_STORED)
    z.writestr("readme.nfo", b"release notes", compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("Çeviri.ass", srt("utf8 name"), compress_type=zipfile.ZIP_DEFLATED)


def forced(z):
    z.writestr("Show.forced.srt", srt("forced", 400), compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("Show.srt", srt("normal", 5), compress_type=zipfile.ZIP_DEFLATED)


def onlyforced(z):
    z.writestr("a.forced.srt", srt("small", 2), compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("b.FORCED.srt", srt("large", 20), compress_type=zipfile.ZIP_DEFLATED)


def episodes(z):
    z.writestr("Dizi Bölüm 04.srt", srt("four", 30), compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("Dizi Bölüm 05.srt", srt("five", 3), compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("Dizi Bölüm 15.srt", srt("fifteen", 40), compress_type=zipfile.ZIP_DEFLATED)


def crossed(z):
    z.writestr("Show.1x04.srt", srt("four", 30), compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("Show.1x05.srt", srt("five", 3), compress_type=zipfile.ZIP_DEFLATED)


save("mixed.zip", mixed)
save("forced.zip", forced)
save("onlyforced.zip", onlyforced)
save("episodes.zip", episodes)
save("crossed.zip", crossed)

stream = Unseekable()
with zipfile.ZipFile(stream, "w", compression=zipfile.ZIP_DEFLATED) as z:
    with z.open("streamed.srt", "w") as f:
        f.write(srt("streamed", 300))
    with z.open("second.srt", "w") as f:
        f.write(srt("second", 3))
open(os.path.join(out, "streamed.zip"), "wb").write(bytes(stream.data))
open(os.path.join(out, "streamed.srt"), "wb").write(srt("streamed", 300))

if big:
    # 1 GiB of zeros deflated to about 1 MB between two small entries. The
    # dictionary is reset after each 16 MiB, so that one piece repeats.
    piece_size = 1 << 24
    pieces = 64
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    piece = c.compress(bytes(piece_size)) + c.flush(zlib.Z_FULL_FLUSH)
    tail = c.flush(zlib.Z_FINISH)
    crc = 0
    zeros = bytes(piece_size)
    for _ in range(pieces):
        crc = zlib.crc32(zeros, crc)
    entries = [("before.srt", srt("before")), ("bomb.srt", None), ("after.srt", srt("after"))]
    body = bytearray()
    central = bytearray()
    for name, data in entries:
        if data is None:
            packed, size, check = piece * pieces + tail, piece_size * pieces, crc
        else:
            packed, size, check = zlib.compress(data, 9)[2:-4], len(data), zlib.crc32(data)
        offset = len(body)
        raw = name.encode()
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, check, len(packed), size, len(raw), 0) + raw + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0, check, len(packed), size,
                               len(raw), 0, 0, 0, 0, 0, offset) + raw
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(body), 0)
    open(os.path.join(out, "bomb.zip"), "wb").write(bytes(body + central + end))


def repeated(name, data, count, declared=None):
    """The same deflated data under `count` local headers (no central
    directory: the reader walks the local headers), each declaring
    `declared` bytes (the true size when none)."""
    packed, check = zlib.compress(data, 9)[2:-4], zlib.crc32(data)
    size = len(data) if declared is None else declared
    body = bytearray()
    for i in range(count):
        raw = f"{name}{i:06d}.srt".encode()
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, check, len(packed), size, len(raw), 0) + raw + packed
    return bytes(body)


# 300 entries of 200 kB each: within every limit, and a tenth of a second
# or more of inflating.
open(os.path.join(out, "heavy.zip"), "wb").write(repeated("heavy", srt("heavy") * 5000, 300))

if big:
    # 20 MB of tiny entries, each declaring 4 GiB.
    tiny = srt("tiny")
    one = len(repeated("tiny", tiny, 1))
    open(os.path.join(out, "tiny.zip"), "wb").write(repeated("tiny", tiny, 20 * 1000 * 1000 // one, 0xFFFFFFFF))
