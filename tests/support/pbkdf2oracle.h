#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zelvo::test {

// PBKDF2-HMAC-SHA256 (32 bytes, hex) of each (password, salt) by python3's
// hashlib, the independent reference of the account codes; one process for
// all. Empty on failure (the caller's comparison then fails loudly).
inline QStringList pythonPbkdf2(const QList<QPair<QString, QString>> &inputs, int rounds)
{
    QJsonArray pairs;
    for (const auto &[password, salt] : inputs)
        pairs.append(QJsonArray {password, salt});
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import hashlib, json, sys\n"
                                 "for p, s in json.load(sys.stdin):\n"
                                 "    print(hashlib.pbkdf2_hmac('sha256', p.encode(), s.encode(), %1).hex())\n")
                      .arg(rounds)});
    if (!python.waitForStarted(10000))
        return {};
    python.write(QJsonDocument(pairs).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace zelvo::test
