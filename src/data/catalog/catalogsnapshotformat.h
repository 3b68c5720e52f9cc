#pragma once

// The snapshot's layout: a key naming the lists and switches, then blocks
// (all texts, shared texts and categories, one per section, the adult sets)
// that a reader can take apart without decoding what lies before them. The
// texts lie in a block of their own as UTF-16, each followed by a '\0', so
// that a reader hands them out as pieces of the snapshot's bytes instead of
// copying each into fresh memory; records name a text by its place there.
// The writer (catalogsnapshotencode.cpp) and the reader
// (catalogsnapshotdecode.cpp) share what follows.

#include <QtGlobal>

namespace zelvo {

// Bump whenever the layout changes or a build gives something else for the
// same lists: older snapshots then no longer match and are rebuilt.
inline constexpr quint32 kSnapshotVersion = 3;
inline constexpr char kSnapshotMagic[8] = {'Z', 'C', 'A', 'T', 'S', 'N', 'A', 'P'};
// The length word of a null text; 0 is an empty one. Texts are shorter,
// and the texts block holds fewer units.
inline constexpr quint32 kNullText = 0xFFFFFFFFu;

} // namespace zelvo
