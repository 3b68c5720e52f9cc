#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace zelvo {

// Accounts whose HLS trial of the native picture-in-picture hand-off
// failed, with the times of the failures. A trial that worked forgets its
// account. Only a platform with a native picture-in-picture player records
// failures, so on the desktop the memory stays empty.
class PipHlsMemory {
public:
    static PipHlsMemory &instance();

    void noteFailure(const QString &account, const QDateTime &at);
    void noteSuccess(const QString &account) { _failures.remove(account); }
    QList<QDateTime> failures(const QString &account) const { return _failures.value(account); }
    bool isEmpty() const { return _failures.isEmpty(); }
    void resetForTest() { _failures.clear(); }

private:
    PipHlsMemory() = default;
    QHash<QString, QList<QDateTime>> _failures;
};

} // namespace zelvo
