#pragma once

// Standard error of this process, caught while the object lives: what Qt's
// message handler prints lands there, and so does what libraries write past
// it (libav, libmpv). Tests that play media check that no line holds a
// secret of the test account.
#include <QByteArray>
#include <QStringList>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

#include <unistd.h>

namespace zelvo::test {

class StderrCapture {
public:
    StderrCapture()
    {
        if (!_file.open())
            return;
        std::fflush(stderr);
        _saved = ::dup(STDERR_FILENO);
        if (_saved >= 0 && ::dup2(_file.handle(), STDERR_FILENO) < 0) {
            ::close(_saved);
            _saved = -1;
        }
    }
    ~StderrCapture() { stop(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Whether standard error is being caught.
    bool active() const { return _saved >= 0; }

    // Gives standard error back and answers what was written to it since
    // the start; that text goes on to the restored stream, so that the test
    // log still shows it.
    QByteArray stop()
    {
        if (_saved < 0)
            return _text;
        std::fflush(stderr);
        ::dup2(_saved, STDERR_FILENO);
        ::close(_saved);
        _saved = -1;
        _file.seek(0);
        _text = _file.readAll();
        for (qsizetype done = 0; done < _text.size();) {
            const ssize_t written = ::write(STDERR_FILENO, _text.constData() + done, size_t(_text.size() - done));
            if (written <= 0)
                break;
            done += written;
        }
        return _text;
    }

    // The lines of text that hold one of the secrets, as written or
    // percent-encoded (as they stand in a link).
    static QStringList linesWith(const QByteArray &text, const QStringList &secrets)
    {
        QStringList found;
        for (const QByteArray &line : text.split('\n')) {
            for (const QString &secret : secrets) {
                if (secret.isEmpty())
                    continue;
                if (line.contains(secret.toUtf8()) || line.contains(QUrl::toPercentEncoding(secret))) {
                    found.append(QString::fromUtf8(line));
                    break;
                }
            }
        }
        return found;
    }

private:
    QTemporaryFile _file;
    int _saved = -1;
    QByteArray _text;
};

} // namespace zelvo::test

// Fails the test when a line of the caught text holds one of the secrets.
#define ZELVO_VERIFY_NO_SECRETS(text, secrets)                                                                        \
    do {                                                                                                               \
        const QStringList zelvoLeaked = zelvo::test::StderrCapture::linesWith((text), (secrets));                      \
        QVERIFY2(zelvoLeaked.isEmpty(), qPrintable(QStringLiteral("secrets on standard error:\n") + zelvoLeaked.join(u'\n'))); \
    } while (false)
