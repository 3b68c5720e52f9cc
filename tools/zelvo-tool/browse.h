/*
 * Declares the browse command's entry point, which returns the exit code.
 */
#pragma once

#include <QStringList>

namespace zelvo::tool {

int runBrowse(const QStringList &args);

} // namespace zelvo::tool
