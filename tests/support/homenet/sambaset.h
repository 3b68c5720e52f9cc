#pragma once

#include "support/homenet/samba.h"

#include <QDir>
#include <memory>

namespace zelvo::test {

// The three smbd servers the SMB client's tests run against, each in its
// own folder under `workDir`: signing mandatory, signing optional, and one
// that speaks only dialect 2.0.2.
struct SambaSet {
    std::unique_ptr<Samba> mandatory;
    std::unique_ptr<Samba> optional;
    std::unique_ptr<Samba> old;

    // Empty when all three run, else why not.
    QString start(const QString &workDir)
    {
        const QDir dir(workDir);
        mandatory = std::make_unique<Samba>(dir.filePath(QStringLiteral("mandatory")));
        optional = std::make_unique<Samba>(dir.filePath(QStringLiteral("auto")), Samba::Options {QStringLiteral("auto"), {}, {}});
        old = std::make_unique<Samba>(dir.filePath(QStringLiteral("old")),
                                      Samba::Options {QStringLiteral("auto"), QStringLiteral("SMB2_02"), {}});
        for (Samba *samba : {mandatory.get(), optional.get(), old.get()}) {
            const QString why = samba->start();
            if (!why.isEmpty())
                return why;
        }
        return {};
    }
    void stop()
    {
        mandatory.reset();
        optional.reset();
        old.reset();
    }
};

} // namespace zelvo::test
