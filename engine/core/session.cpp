#include "engine/core/session.h"

#include "platform/text/case_mapping.h"

namespace korvel {

TKRVBaseSession::~TKRVBaseSession() = default;

void TKRVBaseSession::BeginJournal() { journal_ = std::make_unique<TKRVTransactionJournal>(FSessionID); }

void TKRVBaseSession::CommitJournal() noexcept { journal_.reset(); }

void TKRVBaseSession::RollbackJournal() {
  std::unique_ptr<TKRVTransactionJournal> journal = std::move(journal_);
  if (journal != nullptr) journal->Rollback();
}

namespace {

// The one rule by which a named object stands for (objectID, name): an object addressed by
// name (-1) matches only other such objects, by name without regard to case; any other id
// matches the same id.
bool Addresses(const TKRVSessionNamedObject& object, int32_t objectID, std::string_view name) {
  return objectID == -1 ? object.ObjectID() == -1 && platform::SameIdentifier(object.Name(), name)
                        : object.ObjectID() == objectID;
}

}  // namespace

TKRVSessionNamedObject* TKRVBaseSession::FindNamedObject(int32_t objectID, std::string_view name) const {
  for (const auto& object : namedObjects_)
    if (Addresses(*object, objectID, name)) return object.get();
  return nullptr;
}

void TKRVBaseSession::AddNamedObject(std::unique_ptr<TKRVSessionNamedObject> object) {
  if (!object) return;
  for (auto& existing : namedObjects_) {
    if (Addresses(*existing, object->ObjectID(), object->Name())) {
      existing = std::move(object);
      return;
    }
  }
  namedObjects_.push_back(std::move(object));
}

TKRVSessionNamedObject* TKRVBaseSession::FindNamedObjectByName(std::string_view name) const {
  for (const auto& object : namedObjects_)
    if (platform::SameIdentifier(object->Name(), name)) return object.get();
  return nullptr;
}

TKRVSessionNamedObject* TKRVBaseSession::FindNamedObjectByID(int32_t objectID) const {
  for (const auto& object : namedObjects_)
    if (object->ObjectID() == objectID) return object.get();
  return nullptr;
}

void TKRVBaseSession::SetSequenceLastValue(int32_t objectID, std::string_view name, int64_t value) {
  if (auto* existing = dynamic_cast<TKRVSessionNamedObjectSequenceValue*>(FindNamedObject(objectID, name))) {
    existing->SetLastValue(value);
    return;
  }
  AddNamedObject(std::make_unique<TKRVSessionNamedObjectSequenceValue>(name, objectID, value));
}

bool TKRVBaseSession::FindSequenceLastValue(int32_t objectID, std::string_view name, int64_t& value) const {
  const auto* object = dynamic_cast<const TKRVSessionNamedObjectSequenceValue*>(FindNamedObject(objectID, name));
  if (!object) return false;
  value = object->LastValue();
  return true;
}

}  // namespace korvel
