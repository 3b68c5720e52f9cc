#pragma once

#include <QString>

namespace zelvo {

// The text with every URL cleaned (no user information, query or fragment;
// stream credentials and token-like path segments masked) and credentials
// written as JSON, query or "name: value" pairs masked or removed. Every
// text bound for a log or a crash report goes through it.
QString redactUrls(const QString &text);

} // namespace zelvo
