// Our requests' numbers widened past the 32 bits xcb and events carry.
#include <gtest/gtest.h>

#include "platform/x11/x11_connection.h"

namespace tessellon {
namespace {

TEST(RequestNumbers, NumbersCountOnPastTheirThirtyTwoBits) {
  constexpr uint64_t kWrap = uint64_t{1} << 32;
  // Widened in this order by one connection: what each 32-bit number becomes.
  const struct {
    const char* what;
    uint32_t sequence;
    uint64_t widened;
  } steps[] = {
      {"the first", 5, 5},
      {"an event a little older", 3, 3},
      {"a read kept from here on", 100, 100},
      {"three quarters of the way round", 0xc0000000u, 0xc0000000u},
      {"past the wrap", 0x10, kWrap + 0x10},
      {"an event from just before the wrap", 0xfffffff0u, 0xfffffff0u},
      {"on again", 0x40000000u, kWrap + 0x40000000u},
      {"past the read's number again: half the numbers on", 0x80000064u, kWrap + 0x80000064u},
      {"round a second time", 0x20, 2 * kWrap + 0x20},
  };
  RequestNumbers numbers;
  for (const auto& s : steps) EXPECT_EQ(numbers.widen(s.sequence), s.widened) << s.what;
}

TEST(RequestNumbers, AReadKeptFromLongAgoStaysOlderThanNewEvents) {
  RequestNumbers numbers;
  const uint64_t read = numbers.widen(100);
  uint64_t newest = read;
  // Once round and half again, in steps as the events bring them.
  for (int i = 0; i < 6; ++i) newest = numbers.widen(static_cast<uint32_t>(newest + 0x40000000u));
  ASSERT_EQ(newest, read + 0x180000000u);
  const uint32_t event = static_cast<uint32_t>(newest);
  // Compared by difference, the 32-bit numbers say the event came first.
  EXPECT_TRUE(eventPrecedes(event, 100));
  EXPECT_FALSE(replyShowsChange(read, numbers.widen(event)));
  EXPECT_TRUE(replyShowsChange(read, read - 1));
}

}  // namespace
}  // namespace tessellon
