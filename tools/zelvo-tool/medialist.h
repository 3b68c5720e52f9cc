/*
 * Declares three commands, each taking an argument list and returning an int.
 */
#pragma once

#include <QStringList>

namespace zelvo::tool {

int runMediaList(const QStringList &args);
int runMediaGet(const QStringList &args);
int runMediaPlayUrl(const QStringList &args);

} // namespace zelvo::tool
