// TKRVExprParser: reads an expression from a lexer's tokens into a tree of nodes, starting at
// the lexer's current token and leaving the lexer at the first token it did not use.
//
// The grammar, from the top (each rule remembers the token it started at and gives it back
// when it finds nothing; a rule that recognised its own keyword and then meets an error
// raises at once):
//   boolean    := term { OR term }                    binary, left-nested OR nodes
//   term       := factor { AND factor }               one AND node for all factors
//   factor     := [NOT] test
//   test       := predicate [IS [NOT] (TRUE | FALSE | UNKNOWN)]
//   predicate  := EXISTS (sub-select)
//               | value [ comparison (ALL | ANY | SOME) (sub-select)
//                       | comparison value
//                       | [NOT] LIKE value [ESCAPE string]
//                       | [NOT] BETWEEN value AND value
//                       | [NOT] IN ( sub-select | value {, value} )
//                       | IS [NOT] NULL ]             a value alone is used as a boolean
//   value      := product { (+ | - | ||) product }
//   product    := unary { (* | /) unary }
//   unary      := [+ | -] primary
//   primary    := number | quoted string | parameter | TRUE | FALSE | NULL
//               | DATE 'YYYY-MM-DD' | TIME 'HH:MM:SS' | TIMESTAMP 'YYYY-MM-DD HH:MM:SS'
//               | column [. column] | function | CASE ... END | (sub-select) | ( boolean )
// A chain of + and - is one addition node whose subtracted operands are negations; a chain
// with || is one concatenation node (its operands end at the first "-"), and so is a chain of
// "+" in which an operand is text (a text constant or parameter, or a function that answers
// text). An integer literal is a 64-bit constant, a 32-bit one when its magnitude is below
// 2147483647; a number the lexer took that is no valid number raises 30062 "Invalid numeric
// symbol '%s' at line %d, column %d" with its whole text.
//
// Rewrites made while parsing:
//   column = NULL / column <> NULL, the NULL being a text or date-time constant (a NULL text
//   parameter), become IS NULL / IS NOT NULL;
//   x LIKE 'p%' without ESCAPE, where '%' at the end is the pattern's only wildcard and the
//   pattern has at least two characters, becomes a prefix comparison (NOT LIKE: "<>");
//   with partial keys on (dataset filters), a text constant ending in "*" in a comparison
//   makes it a prefix comparison without the "*".
//
// Nesting deeper than kMaxParseNesting raises 40600 "Expression is nested too deeply (more
// than %d levels) at line %d, column %d". With a query, the levels count in the query's
// ParseNesting, which the statements of its sub-selects share. Error codes of the functions are listed in
// expression_parser.cpp.
#pragma once

#include "engine/sql/expr_node.h"
#include "engine/sql/expression_query.h"
#include "engine/sql/lexer.h"

namespace korvel {

inline constexpr int kMaxParseNesting = 200;

struct TKRVExprParseOptions {
  const TKRVEngineSettings* Settings = &DefaultEngineSettings();
  TKRVExpressionQuery* Query = nullptr;
  bool CaseInsensitive = false;
  bool PartialKey = false;
  // A dataset filter: unknown columns raise 30115 rather than 30197.
  bool InFilter = false;
};

class TKRVExprParser {
 public:
  TKRVExprParser(TKRVLexer& lexer, const TKRVExprParseOptions& options);

  // nullptr, and the lexer where it was, when no boolean expression starts here.
  TKRVExprNodePtr ParseBoolean();
  // nullptr, and the lexer where it was, when no value starts here.
  TKRVExprNodePtr ParseValue();
  // A sub-select whose "(" is the current token, as a sub-select node.
  TKRVExprNodePtr ParseParenthesisedSubselect();

  // The current token (the end-of-statement token past the last one).
  const TToken& Token() const;

 private:
  class Nesting;

  const TToken& Peek(int ahead) const;
  int Pos() const { return lexer_.GetCurrentTokenNo(); }
  void MoveTo(int index) { lexer_.SetCurrentTokenIndex(index); }
  void Advance() { MoveTo(Pos() + 1); }
  bool IsWord(uint16_t code) const;
  bool IsText(std::string_view text) const;
  bool IsKind(TTokenType kind) const { return Token().TokenType == kind; }

  [[noreturn]] void TokenExpected(int code, std::string_view expected) const;
  [[noreturn]] void ArgumentExpected(int code, std::string_view function) const;
  // A message whose only token argument is the token found ("Boolean expression expected, but
  // '%s' found at line %d, column %d").
  [[noreturn]] void FoundInstead(int code) const;
  void Expect(TTokenType kind, int code, std::string_view expected);
  void ExpectWord(uint16_t word, int code);

  TKRVExprNodePtr ParseTerm();
  TKRVExprNodePtr ParseFactor();
  TKRVExprNodePtr ParseTest();
  TKRVExprNodePtr ParsePredicate();
  TKRVExprNodePtr ParseProduct();
  TKRVExprNodePtr ParseUnary();
  TKRVExprNodePtr ParsePrimary();
  TKRVExprNodePtr ParseNumber();
  TKRVExprNodePtr ParseParameter();
  TKRVExprNodePtr ParseDateLiteral(uint16_t word);
  TKRVExprNodePtr ParseColumn();
  TKRVExprNodePtr ParseKeyword();
  TKRVExprNodePtr ParseAggregate(int op);
  TKRVExprNodePtr ParseCast();
  TKRVExprNodePtr ParseCase();
  TKRVExprNodePtr ParseCoalesce();
  TKRVExprNodePtr ParseStringFunction(int op);
  TKRVExprNodePtr ParsePosition(bool sqlForm);
  TKRVExprNodePtr ParseSubstring();
  TKRVExprNodePtr ParseDateFormat(int op);
  TKRVExprNodePtr ParseExtract();
  TKRVExprNodePtr ParseNumericFunction(int op);
  TKRVExprNodePtr ParseMimeToBin();
  TKRVExprNodePtr ParseLastAutoinc();
  TKRVExprNodePtr ParseSubselectAfterParenthesis();
  TKRVExprNodePtr ParseInList(TKRVExprNodePtr value, bool negate);
  TKRVExprNodePtr BuildComparison(int op, TKRVExprNodePtr left, TKRVExprNodePtr right);
  TKRVExprNodePtr BuildLike(bool negate, TKRVExprNodePtr value, TKRVExprNodePtr pattern, std::string escape);
  TKRVExprNodePtr BuildValueChain(std::vector<TKRVExprNodePtr> operands, std::vector<std::string> operators,
                                  std::vector<int> operatorPositions);
  TKRVExprNodePtr Not(TKRVExprNodePtr node);
  TKRVExprNodePtr IsNull(TKRVExprNodePtr node, bool negate);
  // A name token's text: a name, a bracketed or quoted name, or any reserved word.
  bool ReadName(std::string& name);

  TKRVLexer& lexer_;
  TKRVExprParseOptions options_;
  const TKRVEngineSettings& settings_;
  TToken end_;
  int ownNesting_ = 0;
  int* nesting_;
};

}  // namespace korvel
