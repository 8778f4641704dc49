/*
 * Drives an event's handler list through subscribe, dispatch and unsubscribe, recording each call
 * in a vector so that order and absence both show in one comparison.
 */
#include <vector>

#include <gtest/gtest.h>

#include "platform/vehicle/EventList.h"

namespace cy {
namespace {

TEST(EventList, CallsHandlersInOrderUntilUnsubscribed) {
    EventList<int> event;
    std::vector<int> calls;
    const auto a = event.Subscribe([&](int v) { calls.push_back(v); });
    event.Subscribe([&](int v) { calls.push_back(v * 10); });
    event.Dispatch(1);
    event.Unsubscribe(a);
    event.Unsubscribe(12345);  // unknown: ignored
    event.Dispatch(2);
    EXPECT_EQ(calls, (std::vector<int>{1, 10, 20}));
}

TEST(EventList, HandlersMayChangeTheListWhileItDispatches) {
    EventList<> event;
    std::vector<int> calls;
    // Declared before the first handler, which captures it by reference, and given its real id
    // only once the second handler is subscribed; a capture by value would unsubscribe id 0.
    EventList<>::Id second = 0;
    event.Subscribe([&] {
        calls.push_back(1);
        event.Unsubscribe(second);                     // removed before its turn: not called
        event.Subscribe([&] { calls.push_back(3); });  // added: first called next time
    });
    second = event.Subscribe([&] { calls.push_back(2); });
    event.Dispatch();
    EXPECT_EQ(calls, (std::vector<int>{1}));
    EXPECT_EQ(event.size(), 2u);
    calls.clear();
    event.Clear();
    event.Dispatch();
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace cy
