// The project's diagnostic command line: one subcommand per area.
#include "tools/zelvo-tool/commands.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv)
{
    // The application object must exist before a command runs, since some of them run an event
    // loop.
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const auto &commands = zelvo::tool::commands();
    // The lookup check matters: value() gives an unknown name a default Command, whose empty
    // std::function throws when called.
    if (args.isEmpty() || !commands.contains(args.first())) {
        std::fprintf(stderr, "usage: zelvo-tool <command> [args]\ncommands:\n");
        for (auto it = commands.cbegin(); it != commands.cend(); ++it)
            std::fprintf(stderr, "  %s\n", qPrintable(it.value().usage));
        return 2;
    }
    const QString name = args.takeFirst();
    return commands.value(name).run(args);
}
