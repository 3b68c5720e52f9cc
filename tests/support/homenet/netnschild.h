#pragma once

#include "support/homenet/lanlab.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcess>

namespace zelvo::test {

// Runs this test again inside a network namespace, with `environment` added
// to this process's own; the display and the session bus reach it only as
// path sockets (abstract ones belong to the namespace that made them).
inline Ran runThisTestIn(const QString &netns, const QHash<QString, QString> &environment, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), QStringList {QStringLiteral("netns"), QStringLiteral("exec"), netns,
                                                     QCoreApplication::applicationFilePath()}
                                            + childArguments({}));
    Ran ran;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(3000);
        ran.output = QStringLiteral("did not finish in the namespace: ") + QString::fromUtf8(process.readAll());
        return ran;
    }
    ran.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.output = QString::fromUtf8(process.readAll());
    return ran;
}

} // namespace zelvo::test
