// One QApplication for every widget test of the executable, created before the first test.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Printer queues named in a test never reach a CUPS server of this machine.
        setenv("CUPS_SERVER", "/nonexistent/tillowave-test-cups.sock", 1);
        static int argc = 1;
        static char name[] = "tw-ui-test";
        static char *argv[] = { name, nullptr };
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

const auto *const qt_env = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

} // namespace
