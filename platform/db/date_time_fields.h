// Date and time fields. Values are the platform date-time (days since 30 December 1899,
// the fraction the time of day); the native buffers are the engine's day number and
// milliseconds (field.h):
//   TDateTimeField (ftDateTime), TSQLTimeStampField (ftTimeStamp)   day and time
//   TDateField (ftDate)                                            the day only
//   TTimeField (ftTime)                                            the time of day only
// Edit text and AsString: the settings' short date, long time, or both (the time left out
// when it is midnight); display text: DisplayFormat when set (the settings' pattern
// notation), else the same. Text is parsed with the settings; an empty text makes the
// field NULL. A date-time beyond the day numbers raises "%s is not a valid value for the
// date and time field '%s'".
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/field.h"

namespace platform {

class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* owner = nullptr);
  int DataSize() const override;
  const std::string& DisplayFormat() const noexcept { return displayFormat_; }
  void SetDisplayFormat(std::string format) { displayFormat_ = std::move(format); }

 protected:
  TDateTimeField(TComponent* owner, TFieldType dataType);

  double GetAsDateTime() const override;
  void SetAsDateTimeValue(double value) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloatValue(double value) override { SetAsDateTimeValue(value); }
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view text) override;
  Variant GetAsVariant() const override { return Variant::FromDate(AsDateTime()); }
  void GetText(std::string& text, bool displayText) const override;
  int DefaultDisplayWidth() const override { return 18; }

 private:
  // The value as day number and milliseconds; false when NULL.
  bool ReadParts(int32_t& day, int32_t& ms) const;
  void WriteParts(int32_t day, int32_t ms);
  std::string TextOfParts(int32_t day, int32_t ms) const;

  std::string displayFormat_;
};

class TSQLTimeStampField : public TDateTimeField {
 public:
  explicit TSQLTimeStampField(TComponent* owner = nullptr);
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* owner = nullptr);
};

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* owner = nullptr);
};

}  // namespace platform
