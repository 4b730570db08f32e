// What velimora-setup does, apart from reading its command line:
//   CreateQuestionDatabase  makes the database file (an existing file is refused, 40400,
//                           unless `overwrite`) and the question table in it;
//   LoadDemoQuestions       appends the demo question bank to the question table;
//   LoadQuestions           appends any questions to it;
//   UpdateSettings          writes the editor's settings file with mode 0600, keeping
//                           what is not being changed.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "tools/velimora-setup/demo_questions.h"

namespace korvel {
class TKRVDatabase;
}

namespace velimora_setup {

// `database`: a closed component naming the file (DatabaseFileName) and its alias.
void CreateQuestionDatabase(korvel::TKRVDatabase& database, bool overwrite);

// The number of questions appended.
int LoadDemoQuestions(korvel::TKRVDatabase& database);
// Appends `questions` in their order to the question table, in one transaction (the caller's
// when one is running, else its own, rolled back when the load fails); answers how many.
int LoadQuestions(korvel::TKRVDatabase& database, const std::vector<TDemoQuestion>& questions);

// Sets the login word (stored as its hash) and/or the database password; an absent value
// keeps the one in the file.
void UpdateSettings(const QString& path, const std::optional<std::string>& loginPassword,
                    const std::optional<std::string>& databasePassword);

}  // namespace velimora_setup
