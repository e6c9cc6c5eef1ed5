/*
 * Tests CMessageLoop against a scripted message source that logs each Translate, Dispatch and
 * failed Get. The filters and idle handlers write to the same log, so one list records the order
 * of every step. Run reads messages through the source until Get returns 0, offers each message to
 * the filters, and runs the idle handlers when Peek reports an empty queue.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "framework/message_loop.h"

namespace {

// A queue played from a script: each entry is a GetMessageA result and its message.
struct ScriptedQueue : IMessageSource {
  struct Entry {
    BOOL result;
    UINT message;
    WPARAM wparam;
  };
  std::deque<Entry> entries;
  std::vector<std::string>* log;
  // After every Get, Peek answers FALSE this many times, so the idle handlers get one turn between
  // messages.
  int empty_peeks_before_each = 1;  // the queue looks empty once before every message
  // Starts at 1, so the queue also looks empty before the first message: the log opens with
  // "idle".
  int empty_left = 1;

  BOOL Peek(MSG*) override {
    if (empty_left > 0) {
      --empty_left;
      return FALSE;
    }
    return TRUE;
  }
  // Reads the front entry with no check for an empty deque, so every script must end with a 0
  // result.
  BOOL Get(MSG* msg) override {
    Entry e = entries.front();
    entries.pop_front();
    empty_left = empty_peeks_before_each;
    msg->message = e.message;
    msg->wParam = e.wparam;
    if (e.result == -1) log->push_back("get:-1");
    return e.result;
  }
  void Translate(const MSG* msg) override { log->push_back("translate:" + std::to_string(msg->message)); }
  void Dispatch(const MSG* msg) override { log->push_back("dispatch:" + std::to_string(msg->message)); }
};

struct Filter : CMessageFilter {
  Filter(std::string n, UINT e, std::vector<std::string>* l) : name(std::move(n)), eats(e), log(l) {}
  std::string name;
  UINT eats;
  std::vector<std::string>* log;
  BOOL PreTranslateMessage(MSG* msg) override {
    log->push_back(name + ":" + std::to_string(msg->message));
    return msg->message == eats;
  }
};

struct Idle : CIdleHandler {
  std::vector<std::string>* log;
  BOOL OnIdle() override {
    log->push_back("idle");
    return FALSE;
  }
};

TEST(MessageLoop, FiltersNewestFirstIdleWhenEmptyAndRetryOnError) {
  std::vector<std::string> log;
  ScriptedQueue q;
  q.log = &log;
  // The entries are, in order: a normal message 100; a failed read; 200, which the older filter
  // eats; and WM_QUIT with wParam 7, which Run returns.
  q.entries = {{1, 100, 0}, {-1, 0, 0}, {1, 200, 0}, {0, WM_QUIT, 7}};
  CMessageLoop loop(&q);
  Filter older{"older", 200, &log};
  Filter newer{"newer", 0, &log};
  Idle idle;
  idle.log = &log;
  loop.AddMessageFilter(&older);
  loop.AddMessageFilter(&newer);
  loop.AddIdleHandler(&idle);

  EXPECT_EQ(7, loop.Run());
  // No "idle" comes between "get:-1" and "newer:200", so a failed Get goes straight to another
  // Get. The newer filter was added last, yet it is offered each message first.
  const std::vector<std::string> want = {
      "idle",         "newer:100", "older:100", "translate:100",
      "dispatch:100", "idle",      "get:-1",  // a failed read is retried without running the message
      "newer:200",    "older:200",            // the older filter handles it: not dispatched
      "idle",
  };
  EXPECT_EQ(want, log);
}

TEST(MessageLoop, RemovedFilterIsNotOffered) {
  std::vector<std::string> log;
  // A null source is enough here, since the loop is never run.
  CMessageLoop loop(nullptr);
  Filter f{"f", 0, &log};
  loop.AddMessageFilter(&f);
  loop.RemoveMessageFilter(&f);
  MSG msg = {};
  EXPECT_FALSE(loop.PreTranslateMessage(&msg));
  EXPECT_TRUE(log.empty());
}

}  // namespace
