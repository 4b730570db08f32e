/*
 * Does velimora-setup's work on the database and on the settings file: it creates the file with
 * the question table, appends questions and rewrites the editor's settings. CreateQuestionDatabase
 * closes the database again before it returns. LoadQuestions then opens a table component linked
 * to that database by its name and appends every question inside one transaction.
 */
#include "tools/velimora-setup/setup.h"

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "platform/db/blob_fields.h"
#include "platform/db/string_fields.h"
#include "platform/ui/editor_settings.h"
#include "platform/ui/question_table.h"
#include "tools/velimora-setup/demo_questions.h"

namespace velimora_setup {

void CreateQuestionDatabase(korvel::TKRVDatabase& database, bool overwrite) {
  database.CreateDatabase(overwrite);
  platform::CreateQuestionTable(database);
  database.Close();
}

int LoadDemoQuestions(korvel::TKRVDatabase& database) { return LoadQuestions(database, DemoQuestions()); }

int LoadQuestions(korvel::TKRVDatabase& database, const std::vector<TDemoQuestion>& questions) {
  platform::TComponent owner;
  auto* table = new korvel::TKRVTable(&owner);
  // The table is linked to the database component through the database's name, not through the
  // object itself.
  table->SetDatabaseName(database.DatabaseName());
  table->SetTableName(std::string(platform::kQuestionTableName));
  platform::TQuestionFields fields(owner, *table, "Tdemo");
  table->Open();
  // One transaction for the whole load: a single commit (and its syncs) instead of one per
  // question, and a failed load leaves the file as it was. A caller's running transaction is
  // joined instead; the caller commits it.
  const bool ownTransaction = !database.InTransaction();
  // ownTransaction records whether this call started the transaction, so only a transaction
  // started here is committed or rolled back here.
  if (ownTransaction) database.StartTransaction();
  int count = 0;
  try {
    for (const TDemoQuestion& q : questions) {
      table->Append();
      fields.SINIF->SetAsString(q.Sinif);
      fields.DERS->SetAsString(q.Ders);
      fields.KONU->SetAsString(q.Konu);
      fields.SORU->SetAsString(q.Soru);
      fields.A->SetAsString(q.A);
      fields.B->SetAsString(q.B);
      fields.C->SetAsString(q.C);
      fields.D->SetAsString(q.D);
      table->Post();
      ++count;
    }
    if (ownTransaction) database.Commit();
  } catch (...) {
    // On any failure the rows appended so far are undone when the transaction is this call's own,
    // and the exception is rethrown, so no partial count is returned.
    if (ownTransaction) database.Rollback();
    throw;
  }
  table->Close();
  return count;
}

void UpdateSettings(const QString& path, const std::optional<std::string>& loginPassword,
                    const std::optional<std::string>& databasePassword) {
  platform::TEditorSettings settings = platform::ReadEditorSettings(path);
  // Only a hash of the login word is stored; an absent value leaves the field as it was read from
  // the file.
  if (loginPassword) settings.LoginPasswordHash = platform::HashLoginPassword(*loginPassword);
  if (databasePassword) settings.DatabasePassword = *databasePassword;
  platform::WriteEditorSettings(path, settings);
}

}  // namespace velimora_setup
