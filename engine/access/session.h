// TKRVSessionList and TKRVSession: the sessions of the process and the database components
// registered with each.
//
// The session list (one, made by the engine at start-up) holds every session, the set of
// automatic session numbers in use and the process-wide lock that guards session start and
// stop, automatic names and every session-level look-up and connect. Its first session is
// the default session "Default", which the list owns; FindSession("") answers it.
// GetSession raises 20002 "Invalid session name '%s'" for a name no session has.
//
// A session starts on first use (Open, or a database opening through it): OnStartup fires,
// a session without a name is refused ("Session name missing") and the default session is
// started first. Stopping frees the temporary database components the session made for
// datasets and closes the others.
//
// Database components register with the session named by their SessionName.
// OpenDatabase(name, owner) finds one by DatabaseName (ignoring case, preferring one owned by
// `owner`) or makes a temporary, silent one owned by the session, connects it and counts
// one more user; CloseDatabase counts one less and, at none, closes it (a temporary one is
// freed) unless it keeps its connection.
//
// Names: SessionName is unique in the process ("Duplicate session name '%s'") and cannot
// change while the session is active ("Cannot perform this operation on an active
// session") or while AutoSessionName is on. AutoSessionName takes the lowest free number n
// and names the session "<component name>_<n+1>", then gives that name to every database
// and dataset component of the same owner; an owner may hold only one session then.
// Errors are the platform's database errors, prefixed with the component's name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/component.h"
#include "platform/os/recursive_lock.h"

namespace korvel {

class TKRVDatabase;
class TKRVSessionList;

class TKRVSession : public platform::TComponent {
 public:
  explicit TKRVSession(platform::TComponent* owner = nullptr);
  ~TKRVSession() override;

  bool Active() const noexcept { return active_; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool AutoSessionName() const noexcept { return autoSessionName_; }
  void SetAutoSessionName(bool value);
  bool KeepConnections() const noexcept { return keepConnections_; }
  void SetKeepConnections(bool value) noexcept { keepConnections_ = value; }
  const std::string& SessionName() const noexcept { return sessionName_; }
  void SetSessionName(std::string name);
  platform::TNotifyEvent OnStartup;

  // A registered database component named `name` (ignoring case), preferring one owned by
  // `owner`; nullptr when none.
  TKRVDatabase* FindDatabase(std::string_view name, const platform::TComponent* owner = nullptr) const;
  // An open database component for a dataset of `owner` (see above).
  TKRVDatabase& OpenDatabase(std::string_view name, platform::TComponent* owner);
  void CloseDatabase(TKRVDatabase& database);
  const std::vector<TKRVDatabase*>& Databases() const noexcept { return databases_; }

  // The process-wide lock, entered when this session's nesting goes from 0 to 1.
  void Lock();
  void Unlock();

 protected:
  void Loaded() override;

 private:
  friend class TKRVDatabase;
  friend class TKRVSessionList;
  void AddDatabase(TKRVDatabase& database);
  void RemoveDatabase(TKRVDatabase& database) noexcept;
  void StartSession();
  void StopSession() noexcept;
  void ApplyAutoName();

  std::string sessionName_;
  bool active_ = false;
  bool autoSessionName_ = false;
  bool keepConnections_ = true;
  int autoNumber_ = -1;
  int lockCount_ = 0;
  std::vector<TKRVDatabase*> databases_;
  TKRVSessionList* list_ = nullptr;
};

// Holds a session's lock for a scope.
class TKRVSessionLock {
 public:
  explicit TKRVSessionLock(TKRVSession& session) : session_(session) { session_.Lock(); }
  ~TKRVSessionLock() { session_.Unlock(); }
  TKRVSessionLock(const TKRVSessionLock&) = delete;
  TKRVSessionLock& operator=(const TKRVSessionLock&) = delete;

 private:
  TKRVSession& session_;
};

class TKRVSessionList {
 public:
  TKRVSessionList();
  TKRVSessionList(const TKRVSessionList&) = delete;
  TKRVSessionList& operator=(const TKRVSessionList&) = delete;
  ~TKRVSessionList();

  // The session named `name` (ignoring case), the default session for "", else nullptr.
  TKRVSession* FindSession(std::string_view name) const;
  // The same; 20002 "Invalid session name '%s'" when there is none.
  TKRVSession& GetSession(std::string_view name) const;
  TKRVSession& DefaultSession() const noexcept { return *sessions_.front(); }
  int Count() const noexcept { return static_cast<int>(sessions_.size()); }
  TKRVSession& Session(int index) const { return *sessions_.at(static_cast<size_t>(index)); }

  platform::RecursiveLock& Lock() noexcept { return lock_; }

 private:
  friend class TKRVSession;
  void Add(TKRVSession& session);
  void Remove(TKRVSession& session) noexcept;
  int TakeAutoNumber();
  void ReleaseAutoNumber(int number) noexcept;

  platform::RecursiveLock lock_;
  std::vector<TKRVSession*> sessions_;
  std::vector<bool> autoNumbers_;
  std::unique_ptr<TKRVSession> default_;
};

// The session list of the running engine (20007 without one).
TKRVSessionList& Sessions();

}  // namespace korvel
