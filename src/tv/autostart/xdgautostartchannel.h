#pragma once

#include "state/nativechannel.h"

#include <QString>

namespace zelvo {

// The Linux side of "zelvoiptv/autostart": "setEnabled" with true writes
// the XDG autostart entry "zelvo-tv.desktop" under $XDG_CONFIG_HOME
// (~/.config when unset) that starts this program at log-in, with the
// support folder it runs on when ZELVO_SUPPORT_DIR names one; false deletes
// the entry. A file that cannot be written or deleted answers a platform
// error.
class XdgAutostartChannel : public NativeChannel {
public:
    static constexpr const char *kFileName = "zelvo-tv.desktop";

    QCoro::Task<QVariant> invoke(QString method, QVariant argument) override;

    // Where the entry lives.
    static QString entryPath();
    // The entry's Exec value for a program and its support folder (none
    // when empty), every argument quoted by the Desktop Entry rules.
    static QString execLine(const QString &program, const QString &supportDir);
    // One argument quoted as an Exec value takes it.
    static QString quoteExecArgument(const QString &argument);

private:
    static void _write(const QString &path);
    static void _remove(const QString &path);
};

} // namespace zelvo
