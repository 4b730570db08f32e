/*
 * Drives TComponent through Probe, a component that logs its deletion, its Loaded call and the
 * moment it drops the pointer it watches. Each test compares the log with the order the owner tree
 * gives for deletion, removal notices, free notifications and loading.
 */
#include "platform/db/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Records what it is told and when it goes.
class Probe : public TComponent {
 public:
  Probe(TComponent* owner, std::string name, std::vector<std::string>& log) : TComponent(owner), log_(log) {
    SetName(std::move(name));
  }
  ~Probe() override { log_.push_back("delete " + Name()); }
  TComponent* watched = nullptr;

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    // Calling the base first keeps the free-notification bookkeeping and the forwarding to owned
    // components. After that, only the removal of the watched component clears the pointer.
    if (operation == TOperation::opRemove && component == watched) {
      log_.push_back(Name() + " forgets");
      watched = nullptr;
    }
  }
  void Loaded() override {
    TComponent::Loaded();
    log_.push_back("loaded " + Name());
  }

 private:
  std::vector<std::string>& log_;
};

TEST(Component, OwnerDeletesItsComponentsLastFirst) {
  std::vector<std::string> log;
  {
    auto* form = new Probe(nullptr, "form", log);
    new Probe(form, "a", log);
    auto* b = new Probe(form, "b", log);
    new Probe(b, "b1", log);
    EXPECT_EQ(form->ComponentCount(), 2);
    EXPECT_EQ(form->FindComponent("B"), b);
    EXPECT_EQ(form->FindComponent("nope"), nullptr);
    delete form;
  }
  // The owner's own destructor runs first; then its components go, the last one added first.
  EXPECT_EQ(log, (std::vector<std::string>{"delete form", "delete b", "delete b1", "delete a"}));
}

TEST(Component, ComponentsLeaveTheirOwnerAndNotifyTheirSiblings) {
  std::vector<std::string> log;
  Probe form(nullptr, "form", log);
  auto* source = new Probe(&form, "source", log);
  auto* control = new Probe(&form, "control", log);
  control->watched = source;
  delete source;
  EXPECT_EQ(form.ComponentCount(), 1);
  // The sibling learns of the removal through the owner's Notification, which forwards opRemove to
  // every other owned component.
  EXPECT_EQ(control->watched, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"delete source", "control forgets"}));
}

TEST(Component, FreeNotificationReachesOutsideTheOwnerTree) {
  std::vector<std::string> log;
  Probe watcher(nullptr, "watcher", log);
  {
    Probe other(nullptr, "other", log);
    watcher.watched = &other;
    watcher.FreeNotification(&other);
  }
  EXPECT_EQ(watcher.watched, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"delete other", "watcher forgets"}));
  // A watcher that goes first is forgotten by the one it watched.
  auto* first = new Probe(nullptr, "first", log);
  Probe second(nullptr, "second", log);
  first->FreeNotification(&second);
  delete first;
}

TEST(Component, LoadingEndsWithLoadedOnEveryComponent) {
  std::vector<std::string> log;
  Probe form(nullptr, "form", log);
  auto* a = new Probe(&form, "a", log);
  form.BeginLoading();
  EXPECT_TRUE(a->HasState(csLoading));
  form.EndLoading();
  EXPECT_FALSE(a->HasState(csLoading));
  EXPECT_FALSE(form.HasState(csLoading));
  EXPECT_EQ(log, (std::vector<std::string>{"loaded a", "loaded form"}));
}

}  // namespace
}  // namespace platform
