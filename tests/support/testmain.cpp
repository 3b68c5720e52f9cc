#include "support/testmain.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zelvo::test {
namespace {

// Filled by static initialisers before main runs: a function-local map, so
// that it exists whichever file registers first.
std::map<std::string, TestMain> &registry()
{
    static std::map<std::string, TestMain> tests;
    return tests;
}

std::string &currentName()
{
    static std::string name;
    return name;
}

std::string baseName(const char *file)
{
    std::string name(file);
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

bool registerTestMain(const char *file, TestMain main)
{
    const auto [it, added] = registry().emplace(baseName(file), main);
    if (!added) {
        std::fprintf(stderr, "test %s registered twice\n", it->first.c_str());
        std::abort();
    }
    return true;
}

QStringList childArguments(const QStringList &arguments)
{
    return QStringList{QString::fromStdString(currentName())} + arguments;
}

} // namespace zelvo::test

int main(int argc, char **argv)
{
    using namespace zelvo::test;
    const auto &tests = registry();
    const auto found = argc >= 2 ? tests.find(argv[1]) : tests.end();
    if (found == tests.end()) {
        std::fprintf(stderr, "usage: %s <test> [Qt Test arguments]\ntests:\n", argv[0]);
        for (const auto &[name, main] : tests)
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    currentName() = found->first;
    // The test sees a program name of its own and then its own arguments:
    // Qt names the application, and so its cache and data folders, after
    // the program, and tests of one program must not share those (they run
    // side by side, and one test's cache must not reach the next).
    std::string program = std::string(argv[0]) + "_" + found->first;
    std::vector<char *> args{program.data()};
    args.insert(args.end(), argv + 2, argv + argc);
    args.push_back(nullptr);
    return found->second(argc - 1, args.data());
}
