// The shell's pieces that need no window: the repaint requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "console/shell/repaint_signal.h"

namespace quilm {
namespace {

using namespace std::chrono_literals;

TEST(RepaintSignal, RequestsAreDueAtOnceOrAtTheirDeadline) {
  std::atomic<int> wakes = 0;
  RepaintSignal signal([&] { ++wakes; });
  auto now = RepaintSignal::Clock::now();
  EXPECT_FALSE(signal.due(now));
  EXPECT_EQ(signal.deadline(), std::nullopt);

  signal.request_after(10s);
  signal.request_after(20s);  // the earlier deadline stays
  auto deadline = signal.deadline();
  ASSERT_TRUE(deadline.has_value());
  EXPECT_FALSE(signal.due(now));
  EXPECT_TRUE(signal.due(*deadline));
  EXPECT_LT(*deadline, now + 11s);
  signal.request_after(1s);  // an earlier one replaces it
  EXPECT_LT(*signal.deadline(), now + 2s);

  signal.request_now();
  EXPECT_TRUE(signal.due(now));
  // A frame answers the request at once, and deadlines that have come; later ones stay.
  signal.begin_frame(now);
  EXPECT_FALSE(signal.due(now));
  EXPECT_TRUE(signal.deadline().has_value());
  signal.begin_frame(*signal.deadline());
  EXPECT_EQ(signal.deadline(), std::nullopt);
  EXPECT_EQ(wakes, 0);  // all asked for on this (the UI) thread
}

TEST(RepaintSignal, OtherThreadsWakeTheLoopUntilItIsDetached) {
  std::atomic<int> wakes = 0;
  RepaintSignal signal([&] { ++wakes; });
  std::thread([&] {
    signal.request_now();
    signal.request_now();  // already pending: no second wake
    signal.request_after(5s);
  }).join();
  EXPECT_EQ(wakes, 2);
  EXPECT_TRUE(signal.due(RepaintSignal::Clock::now()));

  signal.begin_frame(RepaintSignal::Clock::now());
  signal.detach();
  std::thread([&] {
    signal.request_now();
    signal.request_after(1s);
  }).join();
  EXPECT_EQ(wakes, 2);
}

TEST(RepaintSignal, AnotherThreadsRequestIsToldApartOncePerFrame) {
  std::atomic<int> wakes = 0;
  RepaintSignal signal([&] { ++wakes; });
  // The UI thread's own request (a spinner turning) neither wakes nor counts as another's.
  signal.request_now();
  EXPECT_FALSE(signal.asked_by_other_thread());
  // A finished load asks while a repaint is already due: the paced loop still hears of it.
  std::thread([&] {
    signal.request_now();
    signal.request_now();
  }).join();
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(signal.asked_by_other_thread());
  signal.begin_frame(RepaintSignal::Clock::now());
  EXPECT_FALSE(signal.asked_by_other_thread());
  EXPECT_FALSE(signal.due(RepaintSignal::Clock::now()));
}

}  // namespace
}  // namespace quilm
