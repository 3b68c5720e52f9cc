#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace zelvo::tool {

struct Command {
    QString usage;
    std::function<int(const QStringList &)> run;
};

// Every subcommand, by name. Each file of the tool adds its own entry in
// commands.cpp.
const QMap<QString, Command> &commands();

int runCatalog(const QStringList &args);

} // namespace zelvo::tool
