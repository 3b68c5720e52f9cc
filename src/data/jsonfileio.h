#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QCoroTask>
#include <QString>

#include <functional>

namespace zelvo {

// JsonFile's reads and writes for a store that keeps its content in
// another shape than one map (indexes a scan can ask thousands of times):
// the same file worker, the same moving aside of what cannot be read, and
// the same temporary file, fsync and rename.

// The object in the file, read now and waited for (a store that must
// answer from its file at its first use). A missing file gives an empty
// map; one that cannot be read or holds no object is moved aside to
// "<file>.bad", logged, and gives an empty map.
QCborMap readJsonObjectNow(const QString &path);

// Writes the text that encode makes; encode runs on the file worker, so
// it must work on copies of its own. False (and logged) when the write
// failed; the previous file then stays in place.
QCoro::Task<bool> writeJsonText(QString path, std::function<QByteArray()> encode);

} // namespace zelvo
