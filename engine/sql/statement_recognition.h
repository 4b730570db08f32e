// Recognition of a statement by its first token(s), and the command that parses it:
//
//   SELECT or (              TKRVSQLUnion; a token left after the query expression raises
//                            20260 "End of SQL command expected, but '%s' found ..."
//   INSERT, UPDATE, DELETE   TKRVSQLInsert, TKRVSQLUpdate, TKRVSQLDelete
//   CREATE TABLE             TKRVDDLCreateTable
//   CREATE UNIQUE, CREATE INDEX   TKRVDDLCreateIndex
//   DROP TABLE, DROP INDEX   TKRVDDLDropTable, TKRVDDLDropIndex
//   ALTER TABLE              TKRVDDLAlterTable
//   RENAME [TABLE]           TKRVDDLRenameTable
//   TRUNCATE                 TKRVDDLTruncateTable
//   START, COMMIT, ROLLBACK  TKRVSQLStartTransaction, TKRVSQLCommit, TKRVSQLRollback
//
// Any other reserved word raises 30153, any other token 30154 "SQL token expected, but '%s'
// found at line %d, column %d". After CREATE, DROP and ALTER a wrong object word raises 30147,
// 30149 and 30151 "Object type keyword expected, but '%s' found at line %d, column %d"; a
// statement that ends after CREATE, DROP, ALTER or RENAME raises 30148, 30150, 30152 or 30353
// "Unexpected end of SQL command found at line %d, column %d".
#pragma once

#include <memory>

#include "engine/sql/lexer.h"
#include "engine/sql/sql_command.h"
#include "engine/sql/statement_query.h"

namespace korvel {

// Creates the command of the lexer's current statement for `query` and parses it. The
// command reads `lexer`, which must outlive it.
std::unique_ptr<TKRVSQLCommand> CreateStatementCommand(TKRVLexer& lexer, TKRVStatementQuery& query);

}  // namespace korvel
