/*
 * Declares the lan-scan subcommand, whose return value becomes the exit code.
 */
#pragma once

#include <QStringList>

namespace zelvo::tool {

int runLanScan(const QStringList &args);

} // namespace zelvo::tool
