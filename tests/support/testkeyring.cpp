// The secret service as a test program's code finds it by default: the run's
// one keyring (tests/support/with-services), under a service name of the
// running test's own. Tests run side by side on that keyring, and two that
// set and remove the same entry (the adult PIN record, an account's
// password) took each other's items away in the middle of a call. A test
// re-run in a child process (another network namespace) has the same name,
// so it finds what its parent stored.
#include "data/securestorage.h"
#include "support/testmain.h"

#include <optional>

namespace zelvo::test {
namespace {

class OwnServiceKeyring final : public SecureStorage {
public:
    QCoro::Task<Result> read(QString key) override { return keychain().read(std::move(key)); }
    QCoro::Task<Result> write(QString key, QString value) override
    {
        return keychain().write(std::move(key), std::move(value));
    }
    QCoro::Task<Result> remove(QString key) override { return keychain().remove(std::move(key)); }

private:
    // Named on first use: the test's name is known once its program's main runs.
    KeychainStorage &keychain()
    {
        if (!_keychain)
            _keychain.emplace(QStringLiteral("ZelvoIPTV-") + childArguments({}).value(0));
        return *_keychain;
    }

    std::optional<KeychainStorage> _keychain;
};

// Before main; a test that puts another store in and takes it out again
// (setInstanceForTest(nullptr)) falls back to the program's own service.
[[maybe_unused]] const bool installed = [] {
    SecureStorage::setInstanceForTest(std::make_unique<OwnServiceKeyring>());
    return true;
}();

} // namespace
} // namespace zelvo::test
