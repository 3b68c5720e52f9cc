#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace zelvo::test {

// One request by the real curl, run while this process's event loop keeps
// turning (the server under test may live in this process).
struct CurlAnswer {
    int status = 0;          // 0: no answer at all
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    int exitCode = -1;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

inline CurlAnswer curlFetch(const QString &url, const QStringList &extra = {}, int timeoutMs = 20000)
{
    QTemporaryDir dir;
    const QString head = dir.filePath(QStringLiteral("head"));
    const QString body = dir.filePath(QStringLiteral("body"));
    QProcess curl;
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sS"), QStringLiteral("--max-time"),
                                                   QString::number(timeoutMs / 1000), QStringLiteral("-D"), head,
                                                   QStringLiteral("-o"), body}
                                           + extra + QStringList{url});
    CurlAnswer answer;
    if (!curl.waitForStarted(5000))
        return answer;
    QDeadlineTimer deadline(timeoutMs + 2000);
    while (curl.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(2);
    if (curl.state() != QProcess::NotRunning) {
        curl.kill();
        curl.waitForFinished(2000);
        return answer;
    }
    answer.exitCode = curl.exitCode();
    QFile headFile(head);
    if (headFile.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : headFile.readAll().split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.startsWith("HTTP/")) {
                answer.status = trimmed.split(' ').value(1).toInt();
                answer.headers.clear();
            } else if (const qsizetype colon = trimmed.indexOf(':'); colon > 0) {
                answer.headers.insert(trimmed.left(colon).toLower(), trimmed.mid(colon + 1).trimmed());
            }
        }
    }
    QFile bodyFile(body);
    if (bodyFile.open(QIODevice::ReadOnly))
        answer.body = bodyFile.readAll();
    return answer;
}

} // namespace zelvo::test
