#pragma once

// The tests of one folder are built into one program: each test file
// registers its main under its own name (the file's base name), and the
// program runs the test its first argument names. ctest still runs and
// reports every test on its own.
//
// The files of a folder also compile together in batches, so each file keeps
// its code in a namespace named after it (tst_<name>), with its .moc file
// included inside that namespace: moc does not always see the namespace
// (raw strings with braces confuse it), and inside it the class is found
// either way.
#include <QStringList>
#include <QTest>

namespace zelvo::test {

using TestMain = int (*)(int argc, char **argv);

// Called from a test file's static initialiser; `file` is its __FILE__.
bool registerTestMain(const char *file, TestMain main);

// The arguments that start this same test again in a child process, before
// the child's own: the program holds several tests, so the name goes first.
QStringList childArguments(const QStringList &arguments);

} // namespace zelvo::test

// A test file's main, registered for its program: write
//   ZELVO_TEST_FUNCTION(SomeTest)(int argc, char **argv) { ... }
// where a test needs set-up of its own before the test object exists.
#define ZELVO_TEST_FUNCTION(Id)                                                          \
    static int zelvoTestMain_##Id(int argc, char **argv);                                 \
    [[maybe_unused]] static const bool zelvoTestRegistered_##Id =                        \
        ::zelvo::test::registerTestMain(__FILE__, &zelvoTestMain_##Id);                   \
    static int zelvoTestMain_##Id

// The counterparts of Qt Test's QTEST_MAIN, QTEST_GUILESS_MAIN and
// QTEST_APPLESS_MAIN, with the same application set-up.
#define ZELVO_TEST_WRAPPER(TestObject, ...)                                              \
    ZELVO_TEST_FUNCTION(TestObject)(int argc, char **argv)                               \
    {                                                                                    \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();               \
        __VA_ARGS__                                                                      \
        TestObject tc;                                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                       \
        return QTest::qExec(&tc, argc, argv);                                            \
    }
#define ZELVO_TEST_MAIN(TestObject) ZELVO_TEST_WRAPPER(TestObject, QTEST_MAIN_SETUP())
#define ZELVO_TEST_GUILESS_MAIN(TestObject)                                              \
    ZELVO_TEST_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#define ZELVO_TEST_APPLESS_MAIN(TestObject) ZELVO_TEST_WRAPPER(TestObject)
