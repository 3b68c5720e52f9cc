#pragma once

#include <QString>

#include <exception>

namespace zelvo {

class AppLocalizations;

// One sentence for a failed file action, by its FileActionFailure (any
// other error mapped as the facade maps it).
QString fileActionErrorText(const std::exception_ptr &error, const AppLocalizations &l10n);
QString fileActionErrorText(const std::exception_ptr &error, bool turkish);

} // namespace zelvo
