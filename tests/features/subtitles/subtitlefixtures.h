#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace zelvo::test {

// The archives makezips.py writes, in a folder of their own; with `bomb`
// also the 1 MB archive that inflates to 1 GiB.
class SubtitleZips {
public:
    // Empty when made, else why not.
    QString make(bool bomb = false)
    {
        if (!_dir.isValid())
            return QStringLiteral("no temporary folder");
        QProcess python;
        QStringList arguments{QStringLiteral(ZELVO_MAKEZIPS_SCRIPT), _dir.path()};
        if (bomb)
            arguments.append(QStringLiteral("bomb"));
        python.start(QStringLiteral("python3"), arguments);
        if (!python.waitForFinished(60000) || python.exitCode() != 0)
            return QStringLiteral("makezips.py: ") + QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    QByteArray bytes(const QString &name) const
    {
        QFile file(_dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString path(const QString &name) const { return _dir.filePath(name); }

private:
    QTemporaryDir _dir;
};

} // namespace zelvo::test
