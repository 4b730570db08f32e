// TStrings and TStringList: an ordered list of text lines (UTF-8), as the query's SQL text,
// a button's caption lines and a rich edit's lines are held.
//
// Text joins the lines, each followed by CR LF; SetText splits at CR LF, CR or LF, and a
// final line end adds no empty line. IndexOf compares without regard to letter case (the
// identifier fold of names.h).
//
// Change notification: every change calls OnChanging before and OnChange after it. Between
// BeginUpdate and the matching EndUpdate nothing is sent; the last EndUpdate sends one
// OnChange (and the first BeginUpdate one OnChanging), so a batch of edits is one change.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/component.h"

namespace platform {

class TStrings : public TObject {
 public:
  virtual int Count() const = 0;
  virtual const std::string& Get(int index) const = 0;
  virtual void Put(int index, std::string line) = 0;
  virtual void Insert(int index, std::string line) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  const std::string& operator[](int index) const { return Get(index); }
  int Add(std::string line);
  void AddStrings(const TStrings& other);
  // Replaces the whole list by a copy of `other`, as one change.
  void Assign(const TStrings& other);
  bool Equals(const TStrings& other) const;
  int IndexOf(std::string_view line) const;

  std::string Text() const;
  void SetText(std::string_view text);

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const noexcept { return updateCount_; }

 protected:
  // Called with true when the first BeginUpdate starts a batch, false when the last
  // EndUpdate ends it.
  virtual void SetUpdateState(bool updating);

 private:
  int updateCount_ = 0;
};

class TStringList : public TStrings {
 public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> lines);

  int Count() const override { return static_cast<int>(lines_.size()); }
  const std::string& Get(int index) const override;
  void Put(int index, std::string line) override;
  void Insert(int index, std::string line) override;
  void Delete(int index) override;
  void Clear() override;

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool updating) override;

 private:
  void CheckIndex(int index, bool allowEnd) const;
  void Changing();
  void Changed();

  std::vector<std::string> lines_;
};

}  // namespace platform
