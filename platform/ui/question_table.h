// The question table "Velimora" that both programs use and velimora-setup creates: its
// columns in the order the quiz runner reads them by position, the engine definitions to
// create it with, and the persistent field objects the editor binds to it.
//
//   # column  kind                        meaning
//   0 Sira    auto-increment integer      row number, assigned by the engine
//   1 SINIF   string of 40 characters     grade
//   2 DERS    string of 40 characters     subject
//   3 KONU    string of 50 characters     topic
//   4 SORU    formatted memo (RTF)        the question
//   5 A       formatted memo              the correct answer
//   6 B, 7 C, 8 D formatted memos         the wrong answers
//
// This header is the one place the definition lives; the programs, the set-up tool and the
// tests take it from here.
#pragma once

#include <array>
#include <string_view>

#include "engine/core/field_def.h"
#include "platform/db/component.h"

namespace korvel {
class TKRVDatabase;
}

namespace platform {

class TDataSet;
class TAutoIncField;
class TStringField;
class TMemoField;

inline constexpr std::string_view kQuestionTableName = "Velimora";
inline constexpr std::string_view kQuestionDatabaseFileName = "Velimora.eda";

// Column positions, the order of "Select *" and of the table.
enum TQuestionColumn : int { qcSira = 0, qcSinif, qcDers, qcKonu, qcSoru, qcA, qcB, qcC, qcD };
inline constexpr std::array<std::string_view, 9> kQuestionColumnNames = {"Sira", "SINIF", "DERS", "KONU", "SORU",
                                                                         "A",    "B",     "C",    "D"};
inline constexpr int kSinifSize = 40;
inline constexpr int kDersSize = 40;
inline constexpr int kKonuSize = 50;

// The engine definitions of the table's columns.
korvel::TKRVFieldDefs QuestionFieldDefs();

// Creates the question table in a connected database; an existing table of that name is
// refused with the engine's error for a table that exists.
void CreateQuestionTable(korvel::TKRVDatabase& database);

// The persistent fields of a dataset over the question table, owned by `owner` and named
// `prefix` + column ("TsoruSira" ... "TsoruD" for the editor's table "Tsoru").
struct TQuestionFields {
  TQuestionFields(TComponent& owner, TDataSet& dataSet, std::string_view prefix);

  TAutoIncField* Sira;
  TStringField* SINIF;
  TStringField* DERS;
  TStringField* KONU;
  TMemoField* SORU;
  TMemoField* A;
  TMemoField* B;
  TMemoField* C;
  TMemoField* D;

  // SORU, A, B, C, D in column order.
  std::array<TMemoField*, 5> Memos() const { return {SORU, A, B, C, D}; }
};

}  // namespace platform
