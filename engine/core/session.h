// TKRVBaseSession: the engine session base. It holds the session's id (-1 until assigned),
// the multi-user flag and the session's named objects, among them the last value this
// session obtained from each autoincrement sequence. The connection, table list and
// transaction operations belong to the local session, which implements them.
//
// While a transaction runs the session holds a transaction journal (see
// transaction_journal.h): in-memory tables record their changes there, so that the local
// session's Rollback can reverse them and its Commit keep them.
//
// Named objects are found by object id or, for objects addressed by name (ObjectID -1), by
// name without regard to case. A session is used by one thread at a time; the callers
// serialise session-level look-ups.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/transaction_journal.h"

namespace korvel {

class TKRVSessionNamedObject {
 public:
  TKRVSessionNamedObject() = default;
  TKRVSessionNamedObject(std::string_view name, int32_t objectID) : FName(name), FObjectID(objectID) {}
  virtual ~TKRVSessionNamedObject() = default;

  const std::string& Name() const noexcept { return FName; }
  void SetName(std::string_view name) { FName = name; }
  int32_t ObjectID() const noexcept { return FObjectID; }
  void SetObjectID(int32_t id) noexcept { FObjectID = id; }

 private:
  std::string FName;
  int32_t FObjectID = -1;
};

// The last autoincrement value this session obtained for the field whose object id (or,
// for -1, name) it carries.
class TKRVSessionNamedObjectSequenceValue : public TKRVSessionNamedObject {
 public:
  TKRVSessionNamedObjectSequenceValue() = default;
  TKRVSessionNamedObjectSequenceValue(std::string_view name, int32_t objectID, int64_t lastValue)
      : TKRVSessionNamedObject(name, objectID), FLastValue(lastValue) {}

  int64_t LastValue() const noexcept { return FLastValue; }
  void SetLastValue(int64_t v) noexcept { FLastValue = v; }

 private:
  int64_t FLastValue = 0;
};

class TKRVBaseSession {
 public:
  TKRVBaseSession() = default;
  TKRVBaseSession(const TKRVBaseSession&) = delete;
  TKRVBaseSession& operator=(const TKRVBaseSession&) = delete;
  virtual ~TKRVBaseSession();

  virtual bool IsConnected() const = 0;
  virtual void SetConnected(bool connected) = 0;
  virtual bool RepairMode() const = 0;
  virtual void SetRepairMode(bool repair) = 0;
  virtual void CreateDatabase() = 0;
  virtual std::vector<std::string> GetTablesList() = 0;
  virtual bool TableExists(std::string_view tableName) = 0;
  // Adds `object`, replacing (and freeing) one with the same ObjectID, or for ObjectID -1
  // one with the same name.
  virtual void AddNamedObject(std::unique_ptr<TKRVSessionNamedObject> object);
  virtual TKRVSessionNamedObject* FindNamedObjectByName(std::string_view name) const;
  virtual TKRVSessionNamedObject* FindNamedObjectByID(int32_t objectID) const;
  virtual void StartTransaction() = 0;
  virtual void Commit(bool flush) = 0;
  virtual void Rollback() = 0;
  virtual void Flush() = 0;

  // The last sequence value of the object with `objectID` (or, for -1, `name`).
  void SetSequenceLastValue(int32_t objectID, std::string_view name, int64_t value);
  // False when the session has none.
  bool FindSequenceLastValue(int32_t objectID, std::string_view name, int64_t& value) const;

  int NamedObjectCount() const noexcept { return static_cast<int>(namedObjects_.size()); }

  // The journal of the running transaction, or nullptr outside one.
  TKRVTransactionJournal* TransactionJournal() const noexcept { return journal_.get(); }

  int32_t SessionID() const noexcept { return FSessionID; }
  void SetSessionID(int32_t id) noexcept { FSessionID = id; }
  bool MultiUser() const noexcept { return FMultiUser; }
  void SetMultiUser(bool v) noexcept { FMultiUser = v; }

 protected:
  // A new, empty journal (the transaction starts).
  void BeginJournal();
  // Keeps the journal's changes and drops it.
  void CommitJournal() noexcept;
  // Reverses the journal's changes and drops it (also when a step fails, which is raised).
  void RollbackJournal();

 private:
  TKRVSessionNamedObject* FindNamedObject(int32_t objectID, std::string_view name) const;

  int32_t FSessionID = -1;
  bool FMultiUser = false;
  std::vector<std::unique_ptr<TKRVSessionNamedObject>> namedObjects_;
  std::unique_ptr<TKRVTransactionJournal> journal_;
};

}  // namespace korvel
