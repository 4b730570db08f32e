/*
 * Parses a query expression by recursive descent into a tree of TKRVQueryExprNode, writes it back
 * as text, and runs it. ParseExpression reads UNION and EXCEPT, ParseTerm reads INTERSECT, and
 * both build nodes through ParseSetOperation. ParsePrimary reads a parenthesised expression or one
 * TKRVSQLSelect and records whether it was bare, which Parse then uses to move a trailing ORDER BY
 * up to the whole expression. Execute stores the rows as the command's result table and calls
 * WriteInto when Parse copied an INTO target up from a lone SELECT. ParseSubquery wraps a fresh
 * instance as a sub-select.
 */
#include "engine/sql/sql_union.h"

#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/common/exception.h"
#include "engine/sql/query_executor.h"
#include "engine/sql/statement_target.h"
#include "engine/sql/sql_subquery.h"

namespace korvel {

namespace {

// This searches every SELECT leaf for an INTO target. Set-operation nodes get both Left and Right
// from ParseSetOperation.
bool HasInto(const TKRVQueryExprNode& node) {
  if (node.Operation == qoSelect) return !node.Select->IntoTableName().empty();
  return HasInto(*node.Left) || HasInto(*node.Right);
}

std::string_view OperationWord(TKRVQueryOperation operation) {
  switch (operation) {
    case qoUnion: return " UNION";
    case qoExcept: return " EXCEPT";
    case qoIntersect: return " INTERSECT";
    case qoSelect: break;
  }
  // qoSelect has no operator word, and WriteNode calls this only for set operations.
  return "";
}

}  // namespace

TKRVSQLUnion::TKRVSQLUnion(TKRVLexer& lexer, TKRVStatementQuery& query) : TKRVSQLCursorCommand(lexer, query) {}

TKRVSQLUnion::~TKRVSQLUnion() = default;

void TKRVSQLUnion::Parse() {
  // 30155 is raised when there is no first token at all.
  if (!ReadToken()) throw KRVError(30155);
  root_ = ParseExpression();
  // This is reached only when the last SELECT's own parse left the ORDER BY unread, either after a
  // closing parenthesis or as a second ORDER BY after a bare SELECT's own.
  if (IsWord(rwORDER)) ParseOrderBy();
  // A single SELECT keeps its ORDER BY and hands its INTO target up, so Execute and WriteInto find
  // it on the command.
  if (root_->Operation == qoSelect) {
    const TKRVSQLSelect& select = *root_->Select;
    FIntoDatabaseName = select.IntoDatabaseName();
    FIntoTableName = select.IntoTableName();
    FIntoMemory = select.IntoMemory();
    FIntoImmediate = select.IntoImmediate();
    return;
  }
  if (HasInto(*root_)) throw KRVError(20272);
  // If FSortKeys is already set, a second ORDER BY sorts the expression and the last SELECT keeps
  // its own.
  if (lastPrimaryBare_ && FSortKeys.empty()) {
    // The ORDER BY that the last SELECT read sorts the whole expression.
    TKRVQueryExprNode* last = root_.get();
    while (last->Operation != qoSelect) last = last->Right.get();
    // The last SELECT is reached by following Right. For a UNION b INTERSECT c the path is root,
    // then the INTERSECT node, then c.
    FSortKeys = std::move(last->Select->FSortKeys);
    // The moved-from keys are cleared, so the SELECT's text no longer writes them and WriteNode
    // does not parenthesise it for them.
    last->Select->FSortKeys.clear();
  }
}

std::unique_ptr<TKRVQueryExprNode> TKRVSQLUnion::ParseExpression() {
  Nesting nesting(*this, 0);
  std::unique_ptr<TKRVQueryExprNode> node = ParseTerm();
  while (IsWord(rwUNION) || IsWord(rwEXCEPT) || IsWord(rwMINUS)) {
    nesting.Deeper();
    // MINUS is parsed as EXCEPT.
    node = ParseSetOperation(IsWord(rwUNION) ? qoUnion : qoExcept, std::move(node), false);
  }
  return node;
}

std::unique_ptr<TKRVQueryExprNode> TKRVSQLUnion::ParseTerm() {
  Nesting nesting(*this, 0);
  std::unique_ptr<TKRVQueryExprNode> node = ParsePrimary();
  while (IsWord(rwINTERSECT)) {
    nesting.Deeper();
    node = ParseSetOperation(qoIntersect, std::move(node), true);
  }
  return node;
}

std::unique_ptr<TKRVQueryExprNode> TKRVSQLUnion::ParseSetOperation(TKRVQueryOperation operation,
                                                                    std::unique_ptr<TKRVQueryExprNode> left,
                                                                    bool intersect) {
  auto node = std::make_unique<TKRVQueryExprNode>();
  node->Operation = operation;
  node->Left = std::move(left);
  NextToken();
  if (IsWord(rwALL)) {
    node->All = true;
    NextToken();
  }
  if (IsWord(rwCORRESPONDING)) {
    node->Corresponding = true;
    NextToken();
    if (IsWord(rwBY)) {
      NextToken();
      if (!IsKind(tktLeftParenthesis)) RaiseExpected(30193, "(");
      NextToken();
      // emplace records that BY was read, so Text writes "BY (...)" exactly when the source had
      // it.
      node->CorrespondingColumns.emplace();
      ParseFieldNameList(*node->CorrespondingColumns, 30163, 30212);
    }
  }
  // The right operand of UNION or EXCEPT is a whole term, while INTERSECT's right operand is one
  // primary, so INTERSECT binds tighter. For example, a UNION b INTERSECT c parses as UNION(a,
  // INTERSECT(b, c)), and the callers' loops make both left-associative.
  node->Right = intersect ? ParsePrimary() : ParseTerm();
  return node;
}

std::unique_ptr<TKRVQueryExprNode> TKRVSQLUnion::ParsePrimary() {
  Nesting nesting(*this);
  if (IsKind(tktLeftParenthesis)) {
    NextToken();
    std::unique_ptr<TKRVQueryExprNode> inner = ParseExpression();
    // A missing closing parenthesis is accepted silently.
    if (IsKind(tktRightParenthesis)) NextToken();
    // A parenthesised last primary keeps its own ORDER BY, because Parse moves keys up only after
    // a bare SELECT.
    lastPrimaryBare_ = false;
    return inner;
  }
  if (!IsWord(rwSELECT)) RaiseExpected(30194, "SELECT");
  auto node = std::make_unique<TKRVQueryExprNode>();
  node->Select = std::make_unique<TKRVSQLSelect>(*FLexer, *FQuery);
  node->Select->Parse();
  // This reads the token after the SELECT, so the callers' loops can test it for a set operator or
  // ORDER BY.
  ReadToken();
  lastPrimaryBare_ = true;
  return node;
}

std::string TKRVSQLUnion::Text() const {
  std::string out;
  const bool ownOrder = !FSortKeys.empty();
  // A lone SELECT with expression-level keys, which happens only when it was parenthesised, is
  // written in parentheses so the keys read back as the expression's.
  if (root_->Operation == qoSelect && ownOrder) {
    out += '(';
    WriteNode(out, *root_);
    out += ')';
  } else {
    WriteNode(out, *root_);
  }
  WriteOrderBy(out);
  return out;
}

// A set operation's operands are written so that they read back the same: the right operand
// in parentheses when it is a set operation of the same or a looser binding, the left one
// when it binds more loosely, and a SELECT in parentheses when it has its own ORDER BY or
// INTO (which a bare last SELECT would give to the whole expression, or which would end it).
void TKRVSQLUnion::WriteNode(std::string& out, const TKRVQueryExprNode& node) const {
  auto writeOperand = [&](const TKRVQueryExprNode& operand, bool parenthesise) {
    if (operand.Operation == qoSelect) {
      const bool own = !operand.Select->SortKeys().empty() || !operand.Select->IntoTableName().empty();
      // An operand SELECT overrides the caller's choice and gets parentheses exactly when it has
      // its own ORDER BY or INTO.
      parenthesise = own && node.Operation != qoSelect;
    }
    if (parenthesise) out += '(';
    WriteNode(out, operand);
    if (parenthesise) out += ')';
  };
  if (node.Operation == qoSelect) {
    out += node.Select->Text();
    return;
  }
  const bool tight = node.Operation == qoIntersect;
  // The left operand is parenthesised only under INTERSECT when it is a UNION or EXCEPT, as in (a
  // UNION b) INTERSECT c. Left-associativity makes any other left operand need none.
  writeOperand(*node.Left, tight && node.Left->Operation != qoIntersect && node.Left->Operation != qoSelect);
  out += OperationWord(node.Operation);
  if (node.All) out += " ALL";
  if (node.Corresponding) out += " CORRESPONDING";
  if (node.CorrespondingColumns) {
    out += " BY (";
    for (size_t i = 0; i < node.CorrespondingColumns->size(); ++i) {
      if (i > 0) out += ", ";
      WriteStatementName(out, (*node.CorrespondingColumns)[i]);
    }
    out += ')';
  }
  out += ' ';
  const TKRVQueryOperation right = node.Right->Operation;
  // The right operand is parenthesised when it is any set operation under INTERSECT, or a UNION or
  // EXCEPT under UNION or EXCEPT, so a UNION (b UNION c) keeps its grouping. An INTERSECT on the
  // right of a UNION needs none.
  writeOperand(*node.Right, right != qoSelect && (tight || right != qoIntersect));
}

void TKRVSQLUnion::Execute(TKRVStatementQuery& query, bool, bool& readOnly) {
  // The previous result is dropped first, so a run that throws leaves no earlier cursor behind.
  result_.reset();
  TKRVLocalSession* session = query.ExecutionSession();
  if (session == nullptr) throw KRVError(40620, StatementName());
  const bool into = !FIntoTableName.empty();
  std::unique_ptr<TKRVQueryRows> rows = TKRVQueryExecutor(query, *session).Run(*this, into);
  auto result = std::make_unique<TKRVQueryResultTable>();
  result->Store(*rows);
  result_ = std::move(result);
  // Results are always read-only, whatever requestLive asked for.
  readOnly = true;
  if (into) WriteInto(query);
}

void TKRVSQLUnion::WriteInto(TKRVStatementQuery& query) {
  TKRVStatementTarget target(query, "SELECT INTO", FIntoDatabaseName, FIntoMemory, FIntoTableName);
  target.RefuseInTransaction(20182, "CreateTable");
  const std::string& databaseName = target.Session().DatabaseName();
  if (target.Exists()) {
    // The error chosen depends on whether the target resolved to the in-memory database.
    if (databaseName == "MEMORY") throw KRVError(10515, databaseName, FIntoTableName);
    throw KRVError(30448, databaseName, FIntoTableName);
  }
  std::string errors;
  // Exceptions from the copy are folded into errors, so both ways of failing go through the same
  // cleanup and 10403.
  try {
    result_->CopyInto(target.Session(), FIntoTableName, errors);
  } catch (const std::exception& error) {
    errors = error.what();
  }
  if (errors.empty()) return;
  try {
    // A partly created table is dropped, so a failed copy leaves no table behind.
    if (target.Exists()) target.MakeCursor()->DeleteTable();
  } catch (...) {
    // The copy's own error is the one to report.
  }
  throw KRVError(10403, errors);
}

std::unique_ptr<TKRVSubquery> TKRVStatementQuery::ParseSubquery(TKRVLexer& lexer) {
  auto query = std::make_unique<TKRVSQLUnion>(lexer, *this);
  query->Parse();
  // The statement query becomes the sub-select's owner, whose session RunRows uses each time it
  // runs.
  return std::make_unique<TKRVSQLSubquery>(std::move(query), *this);
}

}  // namespace korvel
