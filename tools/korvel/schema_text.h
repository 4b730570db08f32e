// The statements that make a table as it is now, for the shell's .schema: CREATE TABLE with
// every field (type, size, NOT NULL, DEFAULT) and the primary index, then CREATE INDEX for
// every other persistent index. Names and texts are the engine's (code page 1254).
#pragma once

#include <string>
#include <vector>

namespace korvel {
class TKRVLocalSession;
}

namespace korvel::shell {

std::string SchemaText(TKRVLocalSession& session, const std::string& tableName);
// The names of the table's persistent indexes.
std::vector<std::string> IndexNames(TKRVLocalSession& session, const std::string& tableName);

}  // namespace korvel::shell
