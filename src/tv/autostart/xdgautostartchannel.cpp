#include "tv/autostart/xdgautostartchannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace zelvo {

QCoro::Task<QVariant> XdgAutostartChannel::invoke(QString method, QVariant argument)
{
    if (method != u"setEnabled")
        throw NativeChannelMissing();
    const QString path = entryPath();
    if (argument.toBool())
        _write(path);
    else
        _remove(path);
    co_return QVariant();
}

QString XdgAutostartChannel::entryPath()
{
    // XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + QLatin1String(kFileName);
}

QString XdgAutostartChannel::quoteExecArgument(const QString &argument)
{
    // Inside double quotes a backslash escapes ", `, $ and itself.
    QString quoted;
    quoted.reserve(argument.size() + 2);
    quoted += u'"';
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    // Then the rules of every string value (applied before the quoting when
    // the entry is read), and %% for a literal percent sign.
    QString value;
    value.reserve(quoted.size());
    for (const QChar c : std::as_const(quoted)) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else if (c == u'%')
            value += QStringLiteral("%%");
        else
            value += c;
    }
    return value;
}

QString XdgAutostartChannel::execLine(const QString &program, const QString &supportDir)
{
    if (supportDir.isEmpty())
        return quoteExecArgument(program);
    return QStringLiteral("env ") + quoteExecArgument(QStringLiteral("ZELVO_SUPPORT_DIR=") + supportDir)
        + QLatin1Char(' ') + quoteExecArgument(program);
}

void XdgAutostartChannel::_write(const QString &path)
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Zelvo Player\nExec=")
        + execLine(program, qEnvironmentVariable("ZELVO_SUPPORT_DIR")) + QLatin1Char('\n');
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw NativePlatformError("cannot make the autostart folder");
    // Written under a temporary name and renamed: a reader never sees half
    // an entry.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit())
        throw NativePlatformError("cannot write the autostart entry: " + file.errorString().toStdString());
}

void XdgAutostartChannel::_remove(const QString &path)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        throw NativePlatformError("cannot delete the autostart entry: " + file.errorString().toStdString());
}

} // namespace zelvo
