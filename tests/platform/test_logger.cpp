// The logger: record fields, the level filter before the text is built,
// the default levels from the environment, and the stderr output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/morvalib/MCLogger.h"

namespace mv = mvMorvaV14_0_83_84;
using mv::Logger;

// Logs through MORVA_LOG and reads the result back from an MCLogCapture alive during the call or,
// with none, from stderr. The level is shared by the whole process, so the fixture saves it before
// each test and restores it afterwards, and each test sets the level it needs before logging. The
// environment cases form their own suite and compare the levels inside a child process.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { saved = Logger::GetLevel(); }
    void TearDown() override { Logger::SetLevel(saved); }
    Logger::ELevel saved{};
};

// The test below expects this function's name in the record, so renaming it breaks that test.
static void LogFromHere(int slot) { MORVA_LOG(warning, "slot " << slot << " could not be loaded"); }

TEST_F(LoggerTest, RecordCarriesSourceFunctionComponentAndCategory)
{
    Logger::SetLevel(Logger::ELevel::warning);
    mv::MCLogCapture capture;
    LogFromHere(3);
    auto records = capture.Records();
    ASSERT_EQ(records.size(), 1u);
    const mv::MCLogRecord& r = records[0];
    EXPECT_EQ(r.level, Logger::ELevel::warning);
    EXPECT_TRUE(std::string(r.file).ends_with("test_logger.cpp")) << r.file;
    EXPECT_STREQ(r.function, "LogFromHere");
    EXPECT_STREQ(r.component, "MIXER");
    EXPECT_STREQ(r.category, "general");
    EXPECT_STREQ(r.text.c_str(), "slot 3 could not be loaded");
}

TEST_F(LoggerTest, DisabledLevelDoesNotBuildItsText)
{
    int evaluated = 0;
    auto costly = [&] {
        ++evaluated;
        return "text";
    };
    mv::MCLogCapture capture;

    Logger::SetLevel(Logger::ELevel::warning);
    MORVA_LOG(info, costly());
    MORVA_LOG(trace, costly());
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(capture.Records().empty());

    // Error passes the warning filter and makes the count 1; with the level at trace, the call
    // skipped above builds its text too, giving 2.
    MORVA_LOG(error, costly());
    Logger::SetLevel(Logger::ELevel::trace);
    MORVA_LOG(trace, costly());
    EXPECT_EQ(evaluated, 2);
    EXPECT_EQ(capture.Records().size(), 2u);
}

TEST_F(LoggerTest, LongTextStopsAtTheCapacity)
{
    Logger::SetLevel(Logger::ELevel::info);
    mv::MCLogCapture capture;
    std::string big(5000, 'x');
    // The 5000 characters alone exceed the capacity, so 2047 of them are kept and "tail" is lost.
    MORVA_LOG(info, big.c_str() << "tail");
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].text.Length(), 2047u);
}

TEST_F(LoggerTest, WritesFromManyThreadsAreAllKept)
{
    Logger::SetLevel(Logger::ELevel::info);
    mv::MCLogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                MORVA_LOG(info, "thread " << t << " line " << i);
        });
    // Joining first ensures every write is done before the count: 4 threads of 100 lines give 400.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(capture.Records().size(), 400u);
}

TEST_F(LoggerTest, WithoutSinkARecordIsOneLineOnStderr)
{
    Logger::SetLevel(Logger::ELevel::error);
    ::testing::internal::CaptureStderr();
    MORVA_LOG(error, "This Function need to call on Main Thread");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("MIXER"), std::string::npos) << err;
    EXPECT_NE(err.find("This Function need to call on Main Thread\n"), std::string::npos) << err;
}

// The levels are read from the environment when first asked for, so each
// case runs in a fresh copy of this program.
struct EnvCase {
    // Null removes the variable, so a value inherited from the shell can't decide the case.
    const char* logLevel;
    const char* traceLevel;
    Logger::ELevel expectedLevel;
    int expectedTrace;
};

class LoggerEnvironment : public ::testing::TestWithParam<EnvCase> {};

TEST_P(LoggerEnvironment, DefaultsComeFromTheEnvironment)
{
    // This style runs the program again, so the child inherits the variables set below but not
    // levels this process has already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const EnvCase& c = GetParam();
    if (c.logLevel)
        setenv("MORVA_LOG_LEVEL", c.logLevel, 1);
    else
        unsetenv("MORVA_LOG_LEVEL");
    if (c.traceLevel)
        setenv("MORVA_TRACE_LEVEL", c.traceLevel, 1);
    else
        unsetenv("MORVA_TRACE_LEVEL");
    // The child compares both levels and reports through its exit code, 0 for a match.
    EXPECT_EXIT(
        {
            bool ok = Logger::GetLevel() == c.expectedLevel && mv::GetTraceScanLevel() == c.expectedTrace;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// "9" is held to 3 and "-4" to 0; unreadable words give the same result as unset variables.
INSTANTIATE_TEST_SUITE_P(Levels, LoggerEnvironment,
                         ::testing::Values(EnvCase{nullptr, nullptr, Logger::ELevel::warning, 0},
                                           EnvCase{"trace", "2", Logger::ELevel::trace, 2},
                                           EnvCase{"ERROR", "9", Logger::ELevel::error, 3},
                                           EnvCase{"1", "-4", Logger::ELevel::warning, 0},
                                           EnvCase{"loud", "two", Logger::ELevel::warning, 0}));
