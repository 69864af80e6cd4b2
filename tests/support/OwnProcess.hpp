#pragma once
// Some tests need a process of their own: OpenAL reads its configuration once per process, and a
// test that forks must not do so while another test's threads are running. When the binary runs
// more than one test, such a test starts the binary again with a filter naming only itself and
// reports the child's result; when it is the only test to run, it runs in place.

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace crvtest {

/** True when the caller should run the test body here. Otherwise the current test has run in a
    child process of its own, and a failure there has been reported here. */
inline bool runHereOrInOwnProcess() {
    const auto* unit = ::testing::UnitTest::GetInstance();
    if (unit->test_to_run_count() <= 1)
        return true;
    const auto* info = unit->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_GE(child, 0);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << filter << " failed in its own process";
    }
    return false;
}

} // namespace crvtest

/** First statement of a test that needs a process of its own. */
#define CRVTEST_IN_OWN_PROCESS()                                                                             \
    if (!crvtest::runHereOrInOwnProcess())                                                                   \
    return
