// The thread the application context is built on: its name and stack size
// are set through the thread's attributes.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "main/routine.h"
#include "shell/core/platform.h"

namespace qerp {
namespace {

using wshell::runOnOwnThread;

TEST(ContextThread, RunsOnANamedThreadWithExactlyEightMebibytesOfStack) {
  std::size_t stackSize = 0;
  std::string name;
  bool otherThread = false;
  const pthread_t caller = pthread_self();
  auto result = runOnOwnThread(kContextThreadName, kContextThreadStackBytes, [&] {
    otherThread = !pthread_equal(pthread_self(), caller);
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stackSize);
    pthread_attr_destroy(&attributes);
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
  });
  ASSERT_TRUE(result);
  EXPECT_TRUE(otherThread);
  EXPECT_EQ(stackSize, 8u * 1024 * 1024);
  EXPECT_EQ(kContextThreadStackBytes, 8'388'608u);
  EXPECT_EQ(name, kContextThreadName);
}

TEST(ContextThread, AThreadTheSystemRefusesIsAnErrorWithTheSystemsText) {
  bool ran = false;
  // Smaller than any stack the system accepts.
  auto result = runOnOwnThread("tiny", 1, [&] { ran = true; });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Invalid argument (os error 22)");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace qerp
