#pragma once

#include "core/errors.h"

#include <QString>
#include <QUrl>

namespace zelvo {

// The error for an address that does not parse: what was being parsed and
// Qt's reason, with the address in it redacted. Qt's text goes on to list
// the address's parts one by one (its user information among them), where
// no redaction can tell them for what they are: that list is left out.
// Made redacted, as the text may reach a screen or a report unlogged.
FormatError addressError(const QString &what, const QUrl &url);

} // namespace zelvo
