#pragma once

#include "features/follow/notifier.h"

#include <QList>

namespace zelvo::test {

// Notifications kept in a list: what was shown and which ids were closed;
// scheduling is the real one, on the clock given.
class RecordingNotifier : public Notifier {
public:
    using Notifier::Notifier;

    void show(const Note &note) override { shown.append(note); }
    void tap(const QString &payload) { Q_EMIT tapped(payload); }

    QList<Note> shown;
    QList<qint64> closed;

protected:
    void close(qint64 id) override { closed.append(id); }
};

} // namespace zelvo::test
