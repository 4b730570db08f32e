/*
 * Keeps the process's sessions in one list whose first entry is the default session, which the
 * list owns, and tracks for each session the database components registered with it. Sessions add
 * themselves to the list on construction and remove themselves on destruction, releasing any
 * automatic number they took. The list's recursive lock guards the session vector and the
 * automatic-number table, and TKRVSession::Lock enters it once per outermost nesting. Starting a
 * session first starts the default session. OpenDatabase and CloseDatabase pair up through each
 * database's refCount_.
 */
#include "engine/access/session.h"

#include <algorithm>

#include "engine/access/data_set.h"
#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/common/exception.h"
#include "platform/db/db_errors.h"
#include "platform/text/case_mapping.h"

namespace korvel {

namespace texts {
constexpr std::string_view kSessionNameMissing = "Session name missing";
constexpr std::string_view kDuplicateSessionName = "Duplicate session name '%s'";
constexpr std::string_view kSessionActive = "Cannot perform this operation on an active session";
constexpr std::string_view kAutoNameOneSession =
    "Cannot enable AutoSessionName property with more than one session on a form or data-module";
constexpr std::string_view kAutoNameAddSession =
    "Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled";
constexpr std::string_view kAutoNameFixed = "Cannot modify SessionName while AutoSessionName is enabled";
}  // namespace texts

// Every session-level look-up goes through the engine singleton's list.
TKRVSessionList& Sessions() { return TKRVEngine::Instance().Sessions(); }

// ---- TKRVSessionList ---------------------------------------------------------------------

TKRVSessionList::TKRVSessionList() {
  // The default session is made while the engine has no list yet, so its constructor returns early
  // and the list adds and names it here; DefaultSession and FindSession("") rely on it staying at
  // the front.
  default_ = std::make_unique<TKRVSession>();
  sessions_.push_back(default_.get());
  default_->list_ = this;
  default_->sessionName_ = "Default";
}

TKRVSessionList::~TKRVSessionList() {
  // Sessions of the programs' forms are the forms' to free; they are stopped and forgotten.
  const std::vector<TKRVSession*> sessions = sessions_;
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
    (*it)->StopSession();
    (*it)->list_ = nullptr;
  }
  sessions_.clear();
  default_.reset();
}

TKRVSession* TKRVSessionList::FindSession(std::string_view name) const {
  platform::RecursiveLockGuard guard(const_cast<platform::RecursiveLock&>(lock_));
  // An empty name always answers the default session.
  if (name.empty()) return sessions_.front();
  for (TKRVSession* session : sessions_)
    if (platform::SameIdentifier(session->SessionName(), name)) return session;
  return nullptr;
}

TKRVSession& TKRVSessionList::GetSession(std::string_view name) const {
  TKRVSession* session = FindSession(name);
  if (session == nullptr) throw KRVError(20002, name);
  return *session;
}

void TKRVSessionList::Add(TKRVSession& session) {
  platform::RecursiveLockGuard guard(lock_);
  sessions_.push_back(&session);
}

void TKRVSessionList::Remove(TKRVSession& session) noexcept {
  platform::RecursiveLockGuard guard(lock_);
  std::erase(sessions_, &session);
}

int TKRVSessionList::TakeAutoNumber() {
  platform::RecursiveLockGuard guard(lock_);
  // Takes the lowest free slot, or appends one: with {true,false,true} the result is 1; with
  // {true,true} a third slot is added and 2 returned.
  auto free = std::find(autoNumbers_.begin(), autoNumbers_.end(), false);
  if (free == autoNumbers_.end()) free = autoNumbers_.insert(autoNumbers_.end(), false);
  *free = true;
  return static_cast<int>(free - autoNumbers_.begin());
}

void TKRVSessionList::ReleaseAutoNumber(int number) noexcept {
  platform::RecursiveLockGuard guard(lock_);
  // Numbers outside the table, such as the -1 of a session without one, are ignored.
  if (number >= 0 && static_cast<size_t>(number) < autoNumbers_.size()) autoNumbers_[static_cast<size_t>(number)] = false;
}

// ---- TKRVSession -------------------------------------------------------------------------

TKRVSession::TKRVSession(platform::TComponent* owner) : platform::TComponent(owner) {
  // The default session is made by the list itself, before the engine is complete.
  if (!TKRVEngine::Exists() || !TKRVEngine::Instance().HasSessionList()) return;
  TKRVSessionList& list = Sessions();
  if (owner != nullptr) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      auto* other = dynamic_cast<TKRVSession*>(owner->Components(i));
      // When another auto-named session already sits under the same owner, this one is taken off
      // the owner and construction fails before it joins the list.
      if (other != nullptr && other != this && other->AutoSessionName()) {
        owner->RemoveComponent(this);
        platform::DatabaseErrorFmt(texts::kAutoNameAddSession, {other->SessionName()});
      }
    }
  }
  list_ = &list;
  list.Add(*this);
}

TKRVSession::~TKRVSession() {
  // Stopping comes before detaching, so non-temporary databases are closed while still registered;
  // the copy keeps the loop unaffected if detaching changes databases_.
  Destroying();
  StopSession();
  // Components that still name this session forget it.
  const std::vector<TKRVDatabase*> databases = databases_;
  for (TKRVDatabase* database : databases) {
    database->DetachFromSession();
  }
  if (list_ != nullptr) {
    // Freeing the number lets the next auto-named session reuse it.
    if (autoNumber_ >= 0) list_->ReleaseAutoNumber(autoNumber_);
    list_->Remove(*this);
  }
}

void TKRVSession::Lock() {
  if (list_ == nullptr) return;
  // Only the outermost Lock enters the list's lock; nested calls only count, and a session without
  // a list takes no lock.
  if (lockCount_++ == 0) list_->Lock().Lock();
}

void TKRVSession::Unlock() {
  // An Unlock without a matching Lock is ignored.
  if (list_ == nullptr || lockCount_ == 0) return;
  if (--lockCount_ == 0) list_->Lock().Unlock();
}

void TKRVSession::SetActive(bool active) {
  // Already in the requested state, nothing happens and OnStartup does not fire again.
  if (active == active_) return;
  if (active) {
    StartSession();
  } else {
    StopSession();
  }
}

void TKRVSession::StartSession() {
  TKRVSessionLock lock(*this);
  // OnStartup runs before the name check, so a handler may still give the session a name.
  if (OnStartup) OnStartup(this);
  if (sessionName_.empty()) platform::DatabaseError(texts::kSessionNameMissing, this);
  // The default session is made active before this one; for the default session itself the
  // recursion stops here.
  if (list_ != nullptr && this != &list_->DefaultSession()) list_->DefaultSession().SetActive(true);
  active_ = true;
}

void TKRVSession::StopSession() noexcept {
  if (!active_) return;
  // active_ is cleared first, so a re-entrant stop returns at once.
  active_ = false;
  const std::vector<TKRVDatabase*> databases = databases_;
  for (auto it = databases.rbegin(); it != databases.rend(); ++it) {
    TKRVDatabase* database = *it;
    try {
      // Walks the databases in reverse registration order: temporary ones are freed and the others
      // closed, and an exception from one does not stop the rest.
      if (database->Temporary()) {
        delete database;
      } else {
        database->Close();
      }
    } catch (...) {
      // Stopping goes on with the other databases.
    }
  }
}

void TKRVSession::SetSessionName(std::string name) {
  if (autoSessionName_) platform::DatabaseError(texts::kAutoNameFixed, this);
  if (active_) platform::DatabaseError(texts::kSessionActive, this);
  // Uniqueness is checked ignoring case; an empty name skips the check and is refused later by
  // StartSession.
  if (list_ != nullptr && !name.empty()) {
    TKRVSession* other = list_->FindSession(name);
    if (other != nullptr && other != this) platform::DatabaseErrorFmt(texts::kDuplicateSessionName, {name}, this);
  }
  sessionName_ = std::move(name);
}

void TKRVSession::SetAutoSessionName(bool value) {
  if (value == autoSessionName_) return;
  if (value) {
    // Any other session under the same owner refuses automatic naming.
    if (Owner() != nullptr)
      for (int i = 0; i < Owner()->ComponentCount(); ++i) {
        auto* other = dynamic_cast<TKRVSession*>(Owner()->Components(i));
        if (other != nullptr && other != this) platform::DatabaseError(texts::kAutoNameOneSession, this);
      }
    if (active_) platform::DatabaseError(texts::kSessionActive, this);
    autoSessionName_ = true;
    // While the component is loading, naming is deferred to Loaded.
    if (!HasState(platform::csLoading)) ApplyAutoName();
    return;
  }
  autoSessionName_ = false;
  // Turning it off frees the number but keeps the current name.
  if (list_ != nullptr && autoNumber_ >= 0) list_->ReleaseAutoNumber(autoNumber_);
  autoNumber_ = -1;
}

void TKRVSession::ApplyAutoName() {
  if (list_ == nullptr) return;
  TKRVSessionLock lock(*this);
  // A number is taken once and kept across later renames.
  if (autoNumber_ < 0) autoNumber_ = list_->TakeAutoNumber();
  // For example, a component named "Session1" holding number 0 becomes "Session1_1".
  sessionName_ = DelphiFormat("%s_%d", {Name(), autoNumber_ + 1});
  if (Owner() == nullptr) return;
  for (int i = 0; i < Owner()->ComponentCount(); ++i) {
    platform::TComponent* component = Owner()->Components(i);
    if (auto* database = dynamic_cast<TKRVDatabase*>(component)) database->SetSessionName(sessionName_);
    if (auto* dataSet = dynamic_cast<TKRVDataSet*>(component)) dataSet->SetSessionName(sessionName_);
  }
}

void TKRVSession::Loaded() {
  platform::TComponent::Loaded();
  if (autoSessionName_) ApplyAutoName();
}

void TKRVSession::AddDatabase(TKRVDatabase& database) {
  // Uses the list's lock, or the engine's list lock for a session that never joined a list.
  platform::RecursiveLockGuard guard(list_ != nullptr ? list_->Lock() : Sessions().Lock());
  // A database that registers twice is kept only once.
  if (std::find(databases_.begin(), databases_.end(), &database) == databases_.end()) databases_.push_back(&database);
}

void TKRVSession::RemoveDatabase(TKRVDatabase& database) noexcept { std::erase(databases_, &database); }

TKRVDatabase* TKRVSession::FindDatabase(std::string_view name, const platform::TComponent* owner) const {
  TKRVDatabase* found = nullptr;
  for (TKRVDatabase* database : databases_) {
    if (!platform::SameIdentifier(database->DatabaseName(), name)) continue;
    // A match owned by `owner` returns at once; otherwise the first name match is kept, and with
    // no owner the first match wins.
    if (owner == nullptr || database->Owner() == owner) return database;
    if (found == nullptr) found = database;
  }
  return found;
}

TKRVDatabase& TKRVSession::OpenDatabase(std::string_view name, platform::TComponent* owner) {
  TKRVSessionLock lock(*this);
  SetActive(true);
  TKRVDatabase* database = FindDatabase(name, owner);
  if (database == nullptr) {
    // The temporary component is owned by the session, takes the session's name and
    // KeepConnections setting, and runs silently.
    auto made = std::make_unique<TKRVDatabase>(this);
    made->temporary_ = true;
    made->SetSessionName(sessionName_);
    made->SetDatabaseName(std::string(name));
    made->SetKeepConnection(keepConnections_);
    made->SetSilentMode(true);
    database = made.release();
  }
  try {
    database->Open();
  } catch (...) {
    // A temporary database that no one uses yet is freed when opening fails, and the error passes
    // on.
    if (database->Temporary() && database->RefCount() == 0) delete database;
    throw;
  }
  // The user count grows only after a successful open.
  ++database->refCount_;
  return *database;
}

void TKRVSession::CloseDatabase(TKRVDatabase& database) {
  TKRVSessionLock lock(*this);
  if (database.refCount_ > 0) --database.refCount_;
  // A database that keeps its connection stays open even with no users.
  if (database.refCount_ > 0 || database.KeepConnection()) return;
  if (database.Temporary()) {
    delete &database;
  } else {
    database.Close();
  }
}

}  // namespace korvel
