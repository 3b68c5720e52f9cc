#pragma once

#include <QStringList>

namespace zelvo::tool {

// handoff-seal PUBLIC_KEY_HEX: standard input (less one trailing LF or
// CRLF) sealed to the key, the envelope and a newline on standard output.
int runHandoffSeal(const QStringList &args);
// handoff-open SECRET_KEY_HEX: the envelope on standard input opened with
// that key pair; the payload bytes and a newline, or "error<TAB><why>"
// and exit 1.
int runHandoffOpen(const QStringList &args);

} // namespace zelvo::tool
