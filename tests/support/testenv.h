#pragma once

#include <QTemporaryDir>
#include <QString>

namespace zelvo::test {

// A private support directory for one test case: the program's files go
// there, and it is removed when the case ends.
class SupportDir {
public:
    SupportDir();
    ~SupportDir();
    QString path() const { return _dir.path(); }
    QString file(const QString &name) const { return _dir.filePath(name); }

private:
    QTemporaryDir _dir;
    QByteArray _previous;
};

// The folder of small test data (tests/fixtures).
QString fixturesDir();

// Empty when the service the test needs is there, else why it is not.
// Tests QFAIL with this text: a missing service never skips silently.
QString missingSessionBus();
QString missingDisplay();

} // namespace zelvo::test
