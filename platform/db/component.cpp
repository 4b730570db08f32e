/*
 * Keeps the owner tree as lists of raw pointers, plus a list of free-notification partners held on
 * both sides of each pair, so whichever side is destroyed first can take itself out of the other's
 * list. Destruction marks the subtree as destroying, tells the partners, deletes owned components
 * from the end of the list and finally leaves its own owner. Notifications and the loading flags
 * spread downward through the owned tree, and EndLoading reaches children before their owner.
 */
#include "platform/db/component.h"

#include <algorithm>
#include <cassert>

#include "platform/db/names.h"

namespace platform {

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Those that asked to be told drop their pointers to this component first.
  while (!freeNotifies_.empty()) {
    // The pair is dropped on both sides before the partner is told, so the partner's Notification
    // finds neither entry.
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    auto& back = other->freeNotifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    other->Notification(this, TOperation::opRemove);
  }
  while (!components_.empty()) {
    TComponent* child = components_.back();
    // RemoveComponent tells the remaining owned components of the removal before the child is
    // deleted.
    RemoveComponent(child);
    delete child;
  }
  if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameName(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  assert(component && component != this);
  // Inserting into the same owner again does nothing: there is no duplicate entry and no second
  // opInsert.
  if (component->owner_ == this) return;
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return;
  Notification(component, TOperation::opRemove);
  // Found again: a component told of the removal may have changed the list.
  it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) components_.erase(it);
  component->owner_ = nullptr;
}

void TComponent::Destroying() noexcept {
  // The flag check ends the recursion for a subtree already marked, as when ~TDataSet and then
  // ~TComponent both call Destroying.
  if (HasState(csDestroying)) return;
  state_ |= csDestroying;
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
    freeNotifies_.push_back(component);
    component->freeNotifies_.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  auto drop = [](std::vector<TComponent*>& list, TComponent* c) {
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
  };
  drop(freeNotifies_, component);
  if (component) drop(component->freeNotifies_, this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // A removed component also loses its free-notification pairing with this one, in both lists.
  if (operation == TOperation::opRemove && component) RemoveFreeNotification(component);
  // A snapshot: a component told of a removal may remove others.
  const std::vector<TComponent*> children = components_;
  // Skips the component the notice is about and any child that left the list while earlier
  // children were being told.
  for (TComponent* c : children)
    if (c != component && std::find(components_.begin(), components_.end(), c) != components_.end())
      c->Notification(component, operation);
}

void TComponent::BeginLoading() {
  state_ |= csLoading | csReading;
  for (TComponent* c : components_) c->BeginLoading();
}

void TComponent::EndLoading() {
  const std::vector<TComponent*> children = components_;
  // Children run EndLoading before their owner's Loaded, so an owner finds its components already
  // loaded.
  for (TComponent* c : children) c->EndLoading();
  if (HasState(csLoading)) Loaded();
}

void TComponent::Loaded() { state_ &= ~(csLoading | csReading); }

}  // namespace platform
