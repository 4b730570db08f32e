// TComponent: the owner tree and the notifications that the dataset framework's objects
// (datasets, fields, data sources) and the programs' forms share.
//
// Ownership: a component created with an owner is owned by it and must have been made with
// `new`; the owner deletes its components, the last one added first, when it is destroyed.
// Deleting an owned component earlier takes it out of its owner's list. A component without
// an owner belongs to whoever made it.
//
// Notification: when a component joins or leaves an owner, the owner and every component
// it owns are told (opInsert, opRemove); a component that asked for FreeNotification of
// another is told when that one is destroyed, so that it can drop its pointer.
//
// Loading: BeginLoading marks a component and the components it owns as loading (as
// while a form sets up its components); EndLoading calls Loaded on each, which clears the
// mark. Components defer work that depends on other properties to Loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

enum TComponentStateFlag : uint32_t {
  csLoading = 1u << 0,
  csReading = 1u << 1,
  csDestroying = 1u << 2,
  csDesigning = 1u << 3,
};

enum class TOperation : uint8_t { opInsert, opRemove };

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  ~TComponent() override;

  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  TComponent* Owner() const noexcept { return owner_; }
  int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
  // The first owned component of that name, compared without regard to letter case.
  TComponent* FindComponent(std::string_view name) const;
  // Moves `component` from its present owner (if any) to this one.
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

  uint32_t ComponentState() const noexcept { return state_; }
  bool HasState(TComponentStateFlag flag) const noexcept { return (state_ & flag) != 0; }
  // Marks this component and those it owns as being destroyed; idempotent.
  void Destroying() noexcept;

  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  void BeginLoading();
  void EndLoading();

 protected:
  // Called for components joining or leaving the owner tree and for components this one
  // asked to be told about. The base forwards opInsert/opRemove to the owned components
  // and forgets a removed component's free notification.
  virtual void Notification(TComponent* component, TOperation operation);
  virtual void Loaded();

 private:
  std::string name_;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  uint32_t state_ = 0;
};

}  // namespace platform
