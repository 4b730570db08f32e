// Test support for the access layer: an engine for each test, tables made in the in-memory
// database through a local cursor, the question table of the programs, and the catching of
// an operation's error code or text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "engine/common/engine_error.h"
#include "engine/common/error_code_test_support.h"
#include "engine/common/exception.h"
#include "engine/core/constraint_def.h"
#include "engine/core/table_test_support.h"
#include "platform/db/blob_fields.h"
#include "platform/db/numeric_fields.h"
#include "platform/db/string_fields.h"

namespace korvel::testing {

// The message of the error an operation raises ("" when it raises none).
inline std::string ErrorText(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

// A fresh engine for every test: its own built-in databases and session list.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : engine_(std::make_unique<TKRVEngine>()) {}
  ~EngineTest() override {
    owner_.reset();
    memory_.reset();
    engine_.reset();
  }

  // A connected local session on the in-memory database.
  TKRVLocalSession& MemorySession() {
    if (!memory_) {
      memory_ = std::make_unique<TKRVLocalSession>();
      memory_->SetDatabaseName("MEMORY");
      memory_->SetConnected(true);
    }
    return *memory_;
  }

  // Creates a table in the in-memory database with the given definitions.
  void CreateMemoryTable(std::string_view name, const TKRVFieldDefs& fields, const TKRVIndexDefs& indexes = {},
                         const TKRVConstraintDefs& constraints = {}) {
    TKRVLocalCursor cursor(MemorySession());
    TKRVLocalCursorOptions options;
    options.TableName = std::string(name);
    cursor.SetOptions(options);
    cursor.TableFieldDefs().Assign(fields);
    cursor.TableFieldDefs().ComputeOffsets();
    cursor.IndexDefs().Assign(indexes);
    TKRVBaseConstraintManager::CopyDefinitions(constraints, cursor.ConstraintDefs(), 30036);
    cursor.CreateTable();
  }

  // A table component over an in-memory table, owned by the test's form.
  TKRVTable& MemoryTable(std::string_view name) {
    auto* table = new TKRVTable(&Owner());
    table->SetDatabaseName("MEMORY");
    table->SetTableName(std::string(name));
    return *table;
  }

  // The form that owns the test's components.
  platform::TComponent& Owner() {
    if (!owner_) owner_ = std::make_unique<platform::TComponent>();
    return *owner_;
  }

  std::unique_ptr<TKRVEngine> engine_;
  std::unique_ptr<TKRVLocalSession> memory_;
  std::unique_ptr<platform::TComponent> owner_;
};

// Gives a cursor the question table's name and definitions, ready for CreateTable.
inline void DefineQuestionTable(TKRVLocalCursor& cursor) {
  TKRVLocalCursorOptions options;
  options.TableName = "Velimora";
  cursor.SetOptions(options);
  cursor.TableFieldDefs().Assign(QuestionFields());
  cursor.TableFieldDefs().ComputeOffsets();
}

// The editor's persistent fields of the question table, owned by `form`.
struct QuestionFieldObjects {
  QuestionFieldObjects(platform::TComponent& form, platform::TDataSet& table) {
    Sira = new platform::TAutoIncField(&form);
    Sira->SetFieldName("Sira");
    Sira->SetDataSet(&table);
    auto text = [&](const char* name, int size) {
      auto* field = new platform::TStringField(&form);
      field->SetFieldName(name);
      field->SetSize(size);
      field->SetDataSet(&table);
      return field;
    };
    SINIF = text("SINIF", 40);
    DERS = text("DERS", 40);
    KONU = text("KONU", 50);
    for (const char* name : {"SORU", "A", "B", "C", "D"}) {
      auto* memo = new platform::TMemoField(&form);
      memo->SetFieldName(name);
      memo->SetBlobType(platform::ftFmtMemo);
      memo->SetDataSet(&table);
      Memos.push_back(memo);
    }
  }
  platform::TAutoIncField* Sira;
  platform::TStringField* SINIF;
  platform::TStringField* DERS;
  platform::TStringField* KONU;
  std::vector<platform::TMemoField*> Memos;
};

// The editor's table component with its persistent fields, over the question table.
class QuestionTable : public EngineTest {
 protected:
  QuestionTable() {
    CreateMemoryTable("Velimora", testing::QuestionFields());
    table = &MemoryTable("Velimora");
    table->SetName("Tsoru");
    fields = std::make_unique<QuestionFieldObjects>(Owner(), *table);
  }

  // Appends a question of a topic; answers its Sira.
  int32_t AddQuestion(const std::string& sinif, const std::string& ders, const std::string& konu,
                      const std::string& soru) {
    if (!table->Active()) table->Open();
    table->Append();
    fields->SINIF->SetAsString(sinif);
    fields->DERS->SetAsString(ders);
    fields->KONU->SetAsString(konu);
    fields->Memos[0]->SetAsString(soru);
    table->Post();
    return fields->Sira->AsInteger();
  }

  std::vector<std::string> Topics() {
    std::vector<std::string> seen;
    for (table->First(); !table->Eof(); table->Next()) seen.push_back(fields->KONU->AsString());
    return seen;
  }

  TKRVTable* table = nullptr;
  std::unique_ptr<QuestionFieldObjects> fields;
};

}  // namespace korvel::testing
