#pragma once

#include <QString>

namespace zelvo {

// With ZELVO_TV_TRACE=1 the television writes what a person with a remote
// would see to the log, one "[ZELVO][tv] <line>" each: "focus <objectName>"
// when a control takes the focus, "note <text>" for each message bar and
// "announce <text>" for each text read out as a live region.
bool tvTraceOn();
void tvTrace(const QString &line);

} // namespace zelvo
