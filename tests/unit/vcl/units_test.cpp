/*
 * Checks that TUnitScope initializes a list of units in order and finalizes them in reverse, also
 * when a step throws. Each unit below is a name with two optional steps, most of which write to a
 * shared log. The tests compare that log with the expected sequence, so they must start with it
 * empty.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "vcl/system/exception.h"
#include "vcl/system/units.h"

namespace {

// Unit steps are plain function pointers, so they log through a global.
std::vector<std::string>& Log() {
  // Created on first use, so it is ready whenever a step first logs.
  static std::vector<std::string> log;
  return log;
}

const TUnit kAlpha{"Alpha", [] { Log().push_back("init Alpha"); }, [] { Log().push_back("done Alpha"); }};
const TUnit kBeta{"Beta", [] { Log().push_back("init Beta"); }, [] { Log().push_back("done Beta"); }};
// Null steps are allowed and skipped, so this unit leaves no trace in the log.
const TUnit kNoSteps{"NoSteps", nullptr, nullptr};
const TUnit kGamma{"Gamma", [] { Log().push_back("init Gamma"); }, [] { Log().push_back("done Gamma"); }};
// Its initialization fails, so its finalization must not run and "done Broken" must stay out of
// the log.
const TUnit kBroken{"Broken", [] { throw std::runtime_error("cannot start"); }, [] { Log().push_back("done Broken"); }};
const TUnit kNeverReached{"Never", [] { Log().push_back("init Never"); }, [] { Log().push_back("done Never"); }};
// Throws an int, to show that failures not derived from std::exception are handled too.
const TUnit kStrangeFailure{"Strange", [] { throw 42; }, nullptr};
const TUnit kFailingShutdown{"FailingShutdown", [] { Log().push_back("init FailingShutdown"); },
                             [] { throw std::runtime_error("cannot stop"); }};
const TUnit kStrangeShutdown{"StrangeShutdown", [] { Log().push_back("init StrangeShutdown"); }, [] { throw 7; }};

class UnitsTest : public ::testing::Test {
 protected:
  // The log outlives each test, so entries from an earlier one would spoil the comparison.
  void SetUp() override { Log().clear(); }
};

TEST_F(UnitsTest, InitializesInOrderAndFinalizesInReverse) {
  {
    // The inner block ends the scope's life before the second comparison, because the destructor
    // does the finalizing.
    TUnitScope scope({&kAlpha, &kNoSteps, &kBeta, &kGamma});
    EXPECT_EQ(Log(), (std::vector<std::string>{"init Alpha", "init Beta", "init Gamma"}));
  }
  EXPECT_EQ(Log(), (std::vector<std::string>{"init Alpha", "init Beta", "init Gamma", "done Gamma", "done Beta",
                                             "done Alpha"}));
}

TEST_F(UnitsTest, FinalizeRunsOnceEvenWhenCalledEarly) {
  {
    TUnitScope scope({&kAlpha, &kBeta});
    scope.Finalize();
    EXPECT_EQ(Log(), (std::vector<std::string>{"init Alpha", "init Beta", "done Beta", "done Alpha"}));
    // Neither this call nor the destructor after it may repeat the steps: two "init" and two
    // "done" entries make 4.
    scope.Finalize();
  }
  EXPECT_EQ(Log().size(), 4U);
}

TEST_F(UnitsTest, FailedInitializationFinalizesOnlyTheUnitsBeforeIt) {
  try {
    // When a constructor throws, the object's destructor does not run, so the constructor itself
    // has to finalize Alpha and Beta.
    TUnitScope scope({&kAlpha, &kBeta, &kBroken, &kNeverReached});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "cannot start");
  }
  EXPECT_EQ(Log(), (std::vector<std::string>{"init Alpha", "init Beta", "done Beta", "done Alpha"}));

  Log().clear();
  // The original int reaches the caller, not a wrapped error.
  EXPECT_THROW(TUnitScope({&kAlpha, &kStrangeFailure}), int);
  EXPECT_EQ(Log(), (std::vector<std::string>{"init Alpha", "done Alpha"}));

  Log().clear();
  // The empty log below shows that the list is checked for null before any unit starts, Alpha
  // included.
  EXPECT_THROW(TUnitScope({&kAlpha, nullptr, &kBeta}), EArgumentException);
  EXPECT_TRUE(Log().empty());
}

TEST_F(UnitsTest, AFailingFinalizationIsReportedAndTheOthersStillRun) {
  // Capturing starts before the scope and is read after it, since the messages are written during
  // destruction.
  testing::internal::CaptureStderr();
  {
    TUnitScope scope({&kAlpha, &kFailingShutdown, &kStrangeShutdown, &kBeta});
  }
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Log(), (std::vector<std::string>{"init Alpha", "init FailingShutdown", "init StrangeShutdown",
                                             "init Beta", "done Beta", "done Alpha"}));
  EXPECT_NE(errors.find("FailingShutdown"), std::string::npos) << errors;
  EXPECT_NE(errors.find("cannot stop"), std::string::npos) << errors;
  // A thrown int carries no message text, so only the unit's name is looked for.
  EXPECT_NE(errors.find("StrangeShutdown"), std::string::npos) << errors;
}

}  // namespace
