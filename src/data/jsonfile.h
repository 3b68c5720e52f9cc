#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace zelvo {

// The storage primitive under every local JSON store: a map mirrored to one
// file. Owners change the map in memory and call save(); the file is written
// one quiet period after the last save, through "<file>.tmp", fsync and an
// atomic rename (the program's one replace), so the file on disk is always
// one whole document, old or new, whatever moment the process dies at. The
// file is readable by its owner only.
//
// The map is a QCborMap rather than a QJsonObject: it keeps the order in
// which keys were first inserted (queues and age orders of the stores rely
// on it) and tells an integer from a number written with a fraction, which
// the typed reads of the stores need. The file itself is plain JSON text.
//
// Reads and writes of all JsonFiles run one at a time on one worker thread,
// in the order they were asked for: two flushes of one file never overlap,
// and a load or remove never races a write.
class JsonFile : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultDebounceMs = 600;

    explicit JsonFile(QString path, int debounceMs = kDefaultDebounceMs,
                      QObject *parent = nullptr);

    // The longest a pending save may wait while saves keep coming (negative:
    // no limit, each save pushes the write back by a whole debounce). A
    // store saved on every progress report sets it, or its file would stay
    // old for as long as the reports flow.
    void setMaxWaitMs(int ms) { _maxWaitMs = ms; }

    const QString &path() const { return _path; }
    int debounceMs() const { return _debounceMs; }

    // Owners read and change the map directly; load() replaces it whole, so
    // never keep a reference to it across a load.
    QCborMap &data() { return _data; }
    const QCborMap &data() const { return _data; }

    // A missing file leaves the map as it is; a file holding another JSON
    // value than an object is moved aside and leaves the map as it is; a
    // file that cannot be read or decoded is moved aside to "<file>.bad"
    // (replacing an older one) and gives an empty map. Each is logged, so
    // the next save never destroys the only copy of what could not be read.
    QCoro::Task<void> load();

    // Schedules a write one debounce after the latest call, but no later
    // than the maximum wait after the first call still pending; a zero
    // debounce still waits for the next turn of the event loop.
    void save();
    bool savePending() const { return _timer.isActive(); }

    // Writes now (cancelling a pending save). False when the write failed:
    // the failure is logged with the file name, the map stays as it is, and
    // the previous file (or none) stays in place.
    QCoro::Task<bool> flush();

    // Cancels a pending save and deletes the file. The map stays, so a later
    // save writes it again. False (and logged) when the file could not go.
    QCoro::Task<bool> remove();

    // Compact JSON text of a value, and back. decode answers none for text
    // that is not one valid UTF-8 JSON document, with the reason in error.
    static QByteArray encode(const QCborValue &value);
    static std::optional<QCborValue> decode(const QByteArray &text, QString *error = nullptr);
    // The text of each element of a JSON array text that parsed, in order,
    // without the blanks around it: what a store writes back verbatim.
    static QList<QByteArray> arrayElementTexts(const QByteArray &list);

Q_SIGNALS:
    // After every write attempt, with its outcome.
    void written(bool ok);

private:
    QString _path;
    QCborMap _data;
    QTimer _timer;
    int _debounceMs;
    int _maxWaitMs = -1;
    QElapsedTimer _pendingSince;
};

} // namespace zelvo
