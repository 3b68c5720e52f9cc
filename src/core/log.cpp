/*
 * Writes tagged log lines through Qt's message functions and can put a redacting handler in front
 * of the process's current one. zlog redacts its text itself, so it does not depend on that
 * handler being installed.
 */
#include "core/log.h"

#include "core/redact.h"

#include <QDebug>

#include <atomic>

namespace zelvo {

void zlog(const char *tag, const QString &text, LogLevel level)
{
    // The tag goes out as given; only the text is redacted here.
    const QString line =
        QLatin1String("[ZELVO][") + QLatin1String(tag) + QLatin1String("] ") + redactUrls(text);
    switch (level) {
    case LogLevel::debug:
        qDebug().noquote() << line;
        break;
    case LogLevel::info:
        qInfo().noquote() << line;
        break;
    case LogLevel::warning:
        qWarning().noquote() << line;
        break;
    }
}

namespace {

std::atomic<QtMessageHandler> previousHandler{nullptr};

void redactingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    previousHandler.load()(type, context, redactUrls(message));
}

} // namespace

void installRedactingMessageHandler()
{
    // The initialiser runs once, even with concurrent callers. A second install would store
    // redactingHandler as its own predecessor, and a message would then recurse without end.
    static const bool installed = [] {
        previousHandler.store(qInstallMessageHandler(&redactingHandler));
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace zelvo
