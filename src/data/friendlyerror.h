#pragma once

#include <QString>

#include <exception>

namespace zelvo {

class AppLocalizations;

// The one short sentence a user sees for a failure, in the language of the
// given catalogue. An error wrapped in std::nested_exception (the way an
// error is carried on with its context) is judged by the error it carries.
QString friendlyError(const std::exception_ptr &error, const AppLocalizations &l);
QString friendlyHttpStatus(qint64 status, const AppLocalizations &l);

// True for what a network service produces in normal life (source errors,
// refusals, time-outs, bad addresses); such errors are no crash reports.
bool isExpectedNetworkError(const std::exception_ptr &error);

} // namespace zelvo
