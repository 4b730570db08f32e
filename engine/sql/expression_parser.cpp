// Error codes of the parser, beyond those its header names:
//   boolean expressions  30069 after AND, 30070 after OR ("Boolean expression expected");
//                        30067 IS not followed by TRUE, FALSE or UNKNOWN
//   LIKE                 20262 no pattern; 20261 ESCAPE without a quoted string; 20294 an
//                        escape of other than one character
//   BETWEEN              20265 a bound missing; 20275 AND missing
//   IN                   20264 "(" missing; 20268 an item missing; 20266 neither "," nor ")"
//   sub-selects          20263 "(" after EXISTS, 20277 "(" after ALL/ANY/SOME, 30501 SELECT
//                        missing; 30492 "Missing symbol ')'"; 30497 the statement ends inside;
//                        40602 where the expression may hold none (no query parses them)
//   DATE, TIME, TIMESTAMP literals
//                        20283, 20285, 20287 no quoted string; 20284, 20286, 20288 a string
//                        that is not "YYYY-MM-DD", "HH:MM:SS", "YYYY-MM-DD HH:MM:SS"
//   COUNT SUM AVG MIN MAX   30073 "(", 30079 argument, 30074 ")"
//   CAST                 30075 "(", 30081 argument, 30076 AS or ",", 30078 type name, 30466
//                        an unknown type, 30077 a type that is no cast target, 30082 size,
//                        30083 ")" after the size, 30080 ")"
//   UPPER LOWER TRIM LTRIM RTRIM LENGTH   30084 "(", 30092 argument, 30086 ")"
//   POS, POSITION        30089 "(", 30085 argument, 30090 "," or IN, 30091 ")"
//   SUBSTRING            30093 "(", 30094 text, 30095 FROM or ",", 30099 start, 30101 length,
//                        30097 ")"
//   TODATE               30098 "(", 30102 argument, 30100 ",", 30109 format, 30103 ")"
//   TOSTRING             30104 "(", 30107 argument, 30105 ",", 30096 format, 30106 ")"
//   EXTRACT              30108 "(", 20278 no word / 20279 another word for the part, 20282
//                        FROM, 20281 argument, 20280 ")"
//   numeric functions    30478 "(", 30503 argument, 20267 "," of POWER, 30504 ROUND's
//                        places, 30481 ROUND's mode, 30479 ")"
//   CASE                 simple: 30467 input, 30468 WHEN, 30469 a WHEN value or result,
//                        30470 THEN, 30471 ELSE result, 30472 END; searched: 30474
//                        condition, 30475 THEN, 30476 result, 30477 ELSE result, 30473 END
//   COALESCE             30485 "(", 20276 no argument, 30505 an argument after ",", 30486 ")"
//   MIMETOBIN            30487 "(", 30480 the quoted text, 30502 ")"
//   LASTAUTOINC          30506 "(", 30176 table name, 30334 ",", 30163 field name, 30188 ")"
// "Token '%s' expected, but '%s' found at line %d, column %d" names the expected token and the
// token found; at the end of a statement the token found is empty and the place is where the
// statement's last token ends.
#include "engine/sql/expression_parser.h"

#include <charconv>
#include <cmath>

#include "engine/common/exception.h"
#include "engine/sql/expr_node_aggregated.h"
#include "engine/sql/expr_node_arithmetic.h"
#include "engine/sql/expr_node_blob.h"
#include "engine/sql/expr_node_boolean.h"
#include "engine/sql/expr_node_case.h"
#include "engine/sql/expr_node_cast.h"
#include "engine/sql/expr_node_comparison.h"
#include "engine/sql/expr_node_const.h"
#include "engine/sql/expr_node_date_function.h"
#include "engine/sql/expr_node_field.h"
#include "engine/sql/expr_node_string_function.h"
#include "engine/sql/expr_node_subquery.h"
#include "engine/sql/expr_node_system.h"
#include "engine/sql/operator_codes.h"
#include "engine/sql/subquery.h"
#include "platform/text/code_page_1254.h"
#include "platform/text/date_text.h"
#include "platform/text/number_text.h"

namespace korvel {

// Counts the parser's nesting; too deep raises 40600 at the current token.
class TKRVExprParser::Nesting {
 public:
  // Increments the depth counter shared through `nesting_`. When the limit is passed, it takes the
  // increment back before throwing, because the destructor of an object whose constructor threw
  // never runs. Without that step each failed parse would leave the counter one higher.
  explicit Nesting(TKRVExprParser& parser) : parser_(parser) {
    if (++*parser_.nesting_ > kMaxParseNesting) {
      --*parser_.nesting_;
      const TToken& t = parser_.Token();
      throw KRVError(40600, kMaxParseNesting, t.LineNum, t.ColumnNum);
    }
  }
  // Runs on normal return and during exception unwinding, so the depth goes back down however the
  // guarded parse function ends.
  ~Nesting() { --*parser_.nesting_; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  TKRVExprParser& parser_;
};

namespace {

// Maps the text of a comparison token to its operator code. ParsePredicate reads opNone as "this
// token is not a comparison" and goes on to test for NOT, LIKE, BETWEEN, IN and IS.
int ComparisonCode(std::string_view text) {
  if (text == "=") return opEqual;
  if (text == "<>") return opNotEqual;
  if (text == ">") return opGreater;
  if (text == "<") return opLess;
  if (text == ">=") return opGreaterOrEqual;
  if (text == "<=") return opLessOrEqual;
  return opNone;
}

// Counts the memo types as text along with the string types.
bool IsTextType(TKRVStorageType t) { return IsStringType(t) || t == stMemo || t == stWideMemo; }

// Whether a node is known while parsing to give text: a text constant or parameter, or a
// function that answers text.
bool IsTextOperand(const TKRVExprNode& node) {
  // Column references fall through to false because their type is not known while parsing. So "A +
  // B" always builds arithmetic, while "'n' + 1" builds a concatenation because its constant is
  // text.
  if (const auto* c = dynamic_cast<const TKRVExprNodeConst*>(&node)) return IsTextType(c->Value().DataType());
  // LENGTH and POS answer numbers. Every other string function answers text.
  if (const auto* s = dynamic_cast<const TKRVExprNodeStringFunction*>(&node))
    return s->Operator() != opLength && s->Operator() != opPos;
  if (dynamic_cast<const TKRVExprNodeBlob*>(&node)) return true;
  if (const auto* d = dynamic_cast<const TKRVExprNodeDateFunction*>(&node)) return d->Operator() == opToString;
  // A CAST counts as text when its target declared type maps to a string storage type.
  if (const auto* c = dynamic_cast<const TKRVExprNodeCast*>(&node)) return IsStringType(DeclaredTypeToStorageType(c->GetDataType()));
  return false;
}

// A text constant's characters, as 1254 text or UTF-16.
struct ConstantText {
  // Only one of `ansi` and `utf16` is filled, and `wide` says which.
  bool wide = false;
  std::string ansi;
  std::u16string utf16;
  size_t size() const { return wide ? utf16.size() : ansi.size(); }
  // The byte goes through uint8_t so that 1254 bytes above 127 become code points such as 0xFE,
  // not negative values. This keeps the comparison against U'*' and U'%' exact.
  char32_t at(size_t i) const { return wide ? utf16[i] : static_cast<uint8_t>(ansi[i]); }
};

// Whether the result is wide follows the variant's own type. Other text is read as 1254 bytes
// through the settings.
ConstantText TextOf(const TKRVVariant& v, const TKRVEngineSettings& s) {
  ConstantText t;
  t.wide = v.IsWideString();
  if (t.wide) {
    t.utf16 = v.AsWideString(s);
  } else {
    t.ansi = v.AsString(s);
  }
  return t;
}

// A text value of `text` without its last character; empty text stays a (non-NULL) value.
TKRVVariant WithoutLastCharacter(const ConstantText& text) {
  // Callers only pass text of at least one character. The new value keeps a trailing zero, and the
  // size given to SetData counts it: "ab*" becomes "ab" plus the zero, 3 bytes narrow or 6 bytes
  // wide.
  TKRVVariant v;
  if (text.wide) {
    std::u16string s = text.utf16.substr(0, text.utf16.size() - 1);
    s.push_back(u'\0');
    v.SetData(s.data(), static_cast<int32_t>(s.size() * 2), stWideString, true);
  } else {
    std::string s = text.ansi.substr(0, text.ansi.size() - 1);
    s.push_back('\0');
    v.SetData(s.data(), static_cast<int32_t>(s.size()), stString, true);
  }
  return v;
}

// Pairs a reserved-word code with the operator code that ParseKeyword passes to the matching parse
// function.
struct WordOp {
  uint16_t word;
  int op;
};

// ParseKeyword scans these three tables in order before its switch. A word listed here never
// reaches the switch.
constexpr WordOp kAggregates[] = {{rwCOUNT, opCount}, {rwSUM, opSum}, {rwAVG, opAvg}, {rwMIN, opMin}, {rwMAX, opMax}};
constexpr WordOp kStringFunctions[] = {{rwUPPER, opUpper}, {rwLOWER, opLower}, {rwTRIM, opTrim},
                                       {rwLTRIM, opLTrim}, {rwRTRIM, opRTrim}, {rwLENGTH, opLength}};
constexpr WordOp kNumericFunctions[] = {
    {rwABS, opAbs},     {rwACOS, opAcos},   {rwASIN, opAsin},   {rwATAN, opAtan}, {rwCEIL, opCeil},   {rwCOS, opCos},
    {rwEXP, opExp},     {rwFLOOR, opFloor}, {rwLOG, opLog},     {rwPOWER, opPower}, {rwRAND, opRand}, {rwROUND, opRound},
    {rwSIGN, opSign},   {rwSIN, opSin},     {rwSQR, opSqr},     {rwSQRT, opSqrt}};

// Pairs each mode word allowed as ROUND's third argument with its rounding mode.
struct RoundWord {
  uint16_t word;
  TKRVRoundMode mode;
};
constexpr RoundWord kRoundWords[] = {
    {rwHALFEVEN, TKRVRoundMode::HalfEven}, {rwHALFPOS, TKRVRoundMode::HalfPos}, {rwHALFNEG, TKRVRoundMode::HalfNeg},
    {rwHALFDOWN, TKRVRoundMode::HalfDown}, {rwHALFUP, TKRVRoundMode::HalfUp},   {rwRNDNEG, TKRVRoundMode::RndNeg},
    {rwRNDPOS, TKRVRoundMode::RndPos},     {rwRNDDOWN, TKRVRoundMode::RndDown}, {rwRNDUP, TKRVRoundMode::RndUp}};

}  // namespace

// `end_` is returned in place of any token past the last one. The nesting counter belongs to the
// query when there is one, so sub-select parsers that share the query count against one depth
// limit. Without a query the parser counts in its own counter.
TKRVExprParser::TKRVExprParser(TKRVLexer& lexer, const TKRVExprParseOptions& options)
    : lexer_(lexer),
      options_(options),
      settings_(*options.Settings),
      end_(lexer.EndToken()),
      nesting_(options.Query ? &options.Query->ParseNesting() : &ownNesting_) {}

// The current token. Like Peek, it never answers null.
const TToken& TKRVExprParser::Token() const { return Peek(0); }

// Looking past the end yields `end_`, so callers may inspect Peek(1) or Token() without checking
// for the end first.
const TToken& TKRVExprParser::Peek(int ahead) const {
  const TToken* t = lexer_.TokenAt(Pos() + ahead);
  return t ? *t : end_;
}

// Only reserved-word tokens match. An identifier token whose text matches a word does not.
bool TKRVExprParser::IsWord(uint16_t code) const {
  const TToken& t = Token();
  return t.TokenType == tktReservedWord && t.ReservedWord == code;
}

// Operators such as "+", "*" and "||" come from the lexer as tktString tokens, and this is how the
// parser recognises them.
bool TKRVExprParser::IsText(std::string_view text) const {
  const TToken& t = Token();
  return t.TokenType == tktString && t.Text == text;
}

// Always throws. Callers rely on that, for example ParseTest, which ends with this call and no
// return.
void TKRVExprParser::TokenExpected(int code, std::string_view expected) const {
  const TToken& t = Token();
  throw KRVError(code, expected, t.Text, t.LineNum, t.ColumnNum);
}

// Reports a missing argument by the function's name and the place, without the token found.
void TKRVExprParser::ArgumentExpected(int code, std::string_view function) const {
  const TToken& t = Token();
  throw KRVError(code, function, t.LineNum, t.ColumnNum);
}

// Reports the token found and its place. It is used where the message needs no expected token.
void TKRVExprParser::FoundInstead(int code) const {
  const TToken& t = Token();
  throw KRVError(code, t.Text, t.LineNum, t.ColumnNum);
}

// Checks the token kind first and consumes the token only on a match.
void TKRVExprParser::Expect(TTokenType kind, int code, std::string_view expected) {
  if (!IsKind(kind)) TokenExpected(code, expected);
  Advance();
}

// The expected text in the message is the reserved word's own spelling.
void TKRVExprParser::ExpectWord(uint16_t word, int code) {
  if (!IsWord(word)) TokenExpected(code, ReservedWordText(word));
  Advance();
}

// ---- boolean expressions ----

TKRVExprNodePtr TKRVExprParser::ParseBoolean() {
  // OR is left-associative and binary: "a OR b OR c" becomes OR(OR(a, b), c). When no term starts
  // here, the function answers null without consuming anything, which lets ParsePrimary and the
  // optional parse back out.
  Nesting nesting(*this);
  TKRVExprNodePtr left = ParseTerm();
  if (!left) return nullptr;
  while (IsWord(rwOR)) {
    Advance();
    TKRVExprNodePtr right = ParseTerm();
    // Once an OR has been consumed, a term must follow.
    if (!right) FoundInstead(30070);
    auto node = std::make_unique<TKRVExprNodeBoolean>(opOr, settings_);
    node->AddChild(std::move(left));
    node->AddChild(std::move(right));
    left = std::move(node);
  }
  return left;
}

// All factors joined by AND go into one n-ary AND node: "a AND b AND c" becomes AND(a, b, c). A
// single factor with no AND after it is returned unwrapped.
TKRVExprNodePtr TKRVExprParser::ParseTerm() {
  TKRVExprNodePtr first = ParseFactor();
  if (!first || !IsWord(rwAND)) return first;
  auto node = std::make_unique<TKRVExprNodeBoolean>(opAnd, settings_);
  node->AddChild(std::move(first));
  while (IsWord(rwAND)) {
    Advance();
    TKRVExprNodePtr next = ParseFactor();
    if (!next) FoundInstead(30069);
    node->AddChild(std::move(next));
  }
  return node;
}

// NOT applies to a whole test, so "NOT A IS NOT NULL" is NOT(IS NOT NULL(A)), which is true for
// NULL A. When nothing follows NOT, the lexer is put back on the NOT and null is answered.
TKRVExprNodePtr TKRVExprParser::ParseFactor() {
  if (!IsWord(rwNOT)) return ParseTest();
  const int start = Pos();
  Advance();
  TKRVExprNodePtr test = ParseTest();
  if (!test) {
    MoveTo(start);
    return nullptr;
  }
  return Not(std::move(test));
}

// The IS forms are rewritten, not given nodes of their own. IS TRUE and IS NOT FALSE keep the
// operand. IS FALSE and IS NOT TRUE wrap it in NOT. IS [NOT] UNKNOWN becomes IS [NOT] NULL. So "L
// IS FALSE" stays NULL where L is NULL.
TKRVExprNodePtr TKRVExprParser::ParseTest() {
  TKRVExprNodePtr primary = ParsePredicate();
  if (!primary || !IsWord(rwIS)) return primary;
  Advance();
  const bool negate = IsWord(rwNOT);
  if (negate) Advance();
  if (IsWord(rwTRUE)) {
    Advance();
    return negate ? Not(std::move(primary)) : std::move(primary);
  }
  if (IsWord(rwFALSE)) {
    Advance();
    return negate ? std::move(primary) : Not(std::move(primary));
  }
  if (IsWord(rwUNKNOWN)) {
    Advance();
    return IsNull(std::move(primary), negate);
  }
  // Reached after IS [NOT] when none of the three words follows. IS NULL never arrives here,
  // because ParsePredicate has already consumed it.
  TokenExpected(30067, "TRUE, FALSE or UNKNOWN");
}

TKRVExprNodePtr TKRVExprParser::ParsePredicate() {
  // The "(" is checked here so that EXISTS reports 20263. ParseParenthesisedSubselect would report
  // 20277.
  if (IsWord(rwEXISTS)) {
    Advance();
    if (!IsKind(tktLeftParenthesis)) TokenExpected(20263, "(");
    auto node = std::make_unique<TKRVExprNodeBoolean>(opExists, settings_);
    node->AddChild(ParseParenthesisedSubselect());
    return node;
  }
  TKRVExprNodePtr value = ParseValue();
  if (!value) return nullptr;
  // The lexer comes back to this place when a comparison has no right side, or when IS is followed
  // by something other than [NOT] NULL.
  const int afterValue = Pos();
  const TToken& t = Token();
  if (t.TokenType == tktString) {
    const int op = ComparisonCode(t.Text);
    if (op != opNone) {
      Advance();
      // ANY and SOME both build qAny.
      if (IsWord(rwALL) || IsWord(rwANY) || IsWord(rwSOME)) {
        const auto quantifier = IsWord(rwALL) ? TKRVExprNodeComparison::qAll : TKRVExprNodeComparison::qAny;
        Advance();
        if (!IsKind(tktLeftParenthesis)) TokenExpected(20277, "(");
        TKRVExprNodePtr subquery = ParseParenthesisedSubselect();
        auto node = TKRVExprNodeComparison::Quantified(
            op, quantifier, std::move(value),
            std::unique_ptr<TKRVExprNodeSubquery>(static_cast<TKRVExprNodeSubquery*>(subquery.release())), settings_);
        node->SetCaseInsensitive(options_.CaseInsensitive);
        return node;
      }
      TKRVExprNodePtr right = ParseValue();
      if (right) return BuildComparison(op, std::move(value), std::move(right));
      // The operator is left unconsumed. The caller then sees it as a token that does not belong
      // to the expression.
      MoveTo(afterValue);
      return value;
    }
  }
  bool negate = false;
  // NOT is taken here only when LIKE, BETWEEN or IN follows it. Any other NOT stays on the lexer
  // for the caller.
  if (IsWord(rwNOT)) {
    const TToken& next = Peek(1);
    if (IsReservedWord(next, rwLIKE) || IsReservedWord(next, rwBETWEEN) || IsReservedWord(next, rwIN)) {
      negate = true;
      Advance();
    }
  }
  if (IsWord(rwLIKE)) {
    Advance();
    TKRVExprNodePtr pattern = ParseValue();
    if (!pattern) ArgumentExpected(20262, "LIKE");
    std::string escape;
    // The escape may be a quoted string or a string-typed parameter. It must be exactly one byte
    // long: '\\' is accepted, and a two-character escape raises 20294.
    if (IsWord(rwESCAPE)) {
      Advance();
      const TToken& e = Token();
      const bool text = e.TokenType == tktQuotedString ||
                        (e.TokenType == tktParameter && e.ParamValue && IsStringType(e.ParamValue->DataType()));
      if (!text) TokenExpected(20261, "string");
      escape = e.TokenType == tktQuotedString ? e.Text : e.ParamValue->AsString(settings_);
      if (escape.size() != 1) throw KRVError(20294, e.LineNum, e.ColumnNum);
      Advance();
    }
    return BuildLike(negate, std::move(value), std::move(pattern), std::move(escape));
  }
  if (IsWord(rwBETWEEN)) {
    Advance();
    // The bounds are values, not boolean expressions. That is why the AND between them is left for
    // the ExpectWord below instead of being read as a boolean AND.
    TKRVExprNodePtr low = ParseValue();
    if (!low) ArgumentExpected(20265, "BETWEEN");
    ExpectWord(rwAND, 20275);
    TKRVExprNodePtr high = ParseValue();
    if (!high) ArgumentExpected(20265, "BETWEEN");
    // The children are the tested value, then the low bound, then the high bound.
    auto node = std::make_unique<TKRVExprNodeBoolean>(negate ? opNotBetween : opBetween, settings_);
    node->AddChild(std::move(value));
    node->AddChild(std::move(low));
    node->AddChild(std::move(high));
    return node;
  }
  if (IsWord(rwIN)) {
    Advance();
    return ParseInList(std::move(value), negate);
  }
  // IS [NOT] NULL binds to the value here. The other IS forms are handed back to ParseTest by the
  // rewind below.
  if (IsWord(rwIS)) {
    Advance();
    const bool isNot = IsWord(rwNOT);
    if (isNot) Advance();
    if (IsWord(rwNULL)) {
      Advance();
      return IsNull(std::move(value), isNot);
    }
    MoveTo(afterValue);  // IS [NOT] TRUE / FALSE / UNKNOWN: the test's
  }
  return value;
}

TKRVExprNodePtr TKRVExprParser::ParseInList(TKRVExprNodePtr value, bool negate) {
  // The "(" is checked but not yet consumed. A sub-select consumes it through
  // ParseParenthesisedSubselect, and a list consumes it with the Advance below.
  if (!IsKind(tktLeftParenthesis)) TokenExpected(20264, "(");
  auto node = std::make_unique<TKRVExprNodeBoolean>(negate ? opNotIn : opIn, settings_);
  node->AddChild(std::move(value));
  if (Peek(1).TokenType == tktReservedWord && Peek(1).ReservedWord == rwSELECT) {
    node->AddChild(ParseParenthesisedSubselect());
    return node;
  }
  Advance();
  // Every item is required, so both "IN ()" and "IN (1,)" raise 20268. The children are the tested
  // value followed by the items in order.
  while (true) {
    TKRVExprNodePtr item = ParseValue();
    if (!item) ArgumentExpected(20268, "IN");
    node->AddChild(std::move(item));
    if (IsKind(tktComma)) {
      Advance();
      continue;
    }
    if (!IsKind(tktRightParenthesis)) TokenExpected(20266, ", or )");
    Advance();
    return node;
  }
}

TKRVExprNodePtr TKRVExprParser::ParseParenthesisedSubselect() {
  Nesting nesting(*this);
  // Callers that need a different code for a missing "(" check it before calling. Here a missing
  // "(" gives 20277.
  Expect(tktLeftParenthesis, 20277, "(");
  if (!IsWord(rwSELECT)) TokenExpected(30501, "SELECT");
  return ParseSubselectAfterParenthesis();
}

// The sub-select is parsed by the query's subquery parser straight from this lexer, which leaves
// the lexer after the sub-select. At the end of the statement this raises 30497, and before any
// other token than ")" it raises 30492.
TKRVExprNodePtr TKRVExprParser::ParseSubselectAfterParenthesis() {
  TKRVSubqueryParser* parser = options_.Query ? options_.Query->SubqueryParser() : nullptr;
  if (!parser) throw KRVError(40602, Token().LineNum, Token().ColumnNum);
  std::unique_ptr<TKRVSubquery> subquery = parser->ParseSubquery(lexer_);
  if (IsKind(tktNone)) throw KRVError(30497, Token().LineNum, Token().ColumnNum);
  if (!IsKind(tktRightParenthesis)) throw KRVError(30492, Token().LineNum, Token().ColumnNum);
  Advance();
  return std::make_unique<TKRVExprNodeSubquery>(std::move(subquery), settings_);
}

// ---- values ----

TKRVExprNodePtr TKRVExprParser::ParseValue() {
  // Collects a flat chain of operands joined by "+", "-" or "||", with each operator's token
  // place, so that BuildValueChain can rewind to an operator. When an operator has no operand
  // after it, the lexer goes back to the operator and the chain stops.
  Nesting nesting(*this);
  TKRVExprNodePtr first = ParseProduct();
  if (!first) return nullptr;
  std::vector<TKRVExprNodePtr> operands;
  std::vector<std::string> operators;
  std::vector<int> positions;
  operands.push_back(std::move(first));
  while (IsText("+") || IsText("-") || IsText("||")) {
    const int at = Pos();
    std::string op = Token().Text;
    Advance();
    TKRVExprNodePtr next = ParseProduct();
    if (!next) {
      MoveTo(at);
      break;
    }
    operands.push_back(std::move(next));
    operators.push_back(std::move(op));
    positions.push_back(at);
  }
  if (operators.empty()) return std::move(operands[0]);
  return BuildValueChain(std::move(operands), std::move(operators), std::move(positions));
}

// When any "||" appears, the whole chain is one concatenation, with "+" acting as a join too: "1 +
// 2 || 'x'" gives "12x". The chain is cut at its first "-", and the lexer goes back there. So in
// "1 - 2 || 'x'" only "1" is taken, and the "-" is left unconsumed.
TKRVExprNodePtr TKRVExprParser::BuildValueChain(std::vector<TKRVExprNodePtr> operands,
                                                std::vector<std::string> operators,
                                                std::vector<int> operatorPositions) {
  bool concatenation = false;
  for (const auto& op : operators) concatenation = concatenation || op == "||";
  if (concatenation) {
    // A concatenation's operands are joined by || or +; it ends before a "-".
    for (size_t i = 0; i < operators.size(); ++i) {
      if (operators[i] != "-") continue;
      MoveTo(operatorPositions[i]);
      operands.resize(i + 1);
      operators.resize(i);
      break;
    }
    if (operators.empty()) return std::move(operands[0]);
  } else {
    bool allPlus = true, anyText = false;
    for (const auto& op : operators) allPlus = allPlus && op == "+";
    for (const auto& operand : operands) anyText = anyText || IsTextOperand(*operand);
    concatenation = allPlus && anyText;
  }
  if (concatenation) {
    auto node = std::make_unique<TKRVExprNodeStringFunction>(opConcat, settings_);
    for (auto& operand : operands) node->AddChild(std::move(operand));
    return node;
  }
  // Arithmetic builds one n-ary ADD and wraps each subtrahend in NEGATE: "1 - 2 - 3" becomes
  // ADD(1, NEG(2), NEG(3)), which is -4.
  auto node = std::make_unique<TKRVExprNodeArithmetic>(opAdd, settings_);
  node->AddChild(std::move(operands[0]));
  for (size_t i = 0; i < operators.size(); ++i) {
    TKRVExprNodePtr operand = std::move(operands[i + 1]);
    if (operators[i] == "-") {
      auto negation = std::make_unique<TKRVExprNodeArithmetic>(opNegate, settings_);
      negation->AddChild(std::move(operand));
      operand = std::move(negation);
    }
    node->AddChild(std::move(operand));
  }
  return node;
}

// Multiplication and division are binary and left-associative: "2 * 3 / 4" becomes DIV(MUL(2, 3),
// 4). When an operator has no right operand, the lexer goes back to the operator.
TKRVExprNodePtr TKRVExprParser::ParseProduct() {
  TKRVExprNodePtr left = ParseUnary();
  if (!left) return nullptr;
  while (IsText("*") || IsText("/")) {
    const int at = Pos();
    const int op = IsText("*") ? opMultiply : opDivide;
    Advance();
    TKRVExprNodePtr right = ParseUnary();
    if (!right) {
      MoveTo(at);
      break;
    }
    auto node = std::make_unique<TKRVExprNodeArithmetic>(op, settings_);
    node->AddChild(std::move(left));
    node->AddChild(std::move(right));
    left = std::move(node);
  }
  return left;
}

// The sign applies to a primary, not to a product, so "-7 / 2" is DIV(NEG(7), 2), which is -3. A
// "+" sign builds no node. When no primary follows the sign, the sign is put back.
TKRVExprNodePtr TKRVExprParser::ParseUnary() {
  if (!IsText("-") && !IsText("+")) return ParsePrimary();
  const int start = Pos();
  const bool negate = IsText("-");
  Advance();
  TKRVExprNodePtr primary = ParsePrimary();
  if (!primary) {
    MoveTo(start);
    return nullptr;
  }
  if (!negate) return primary;
  auto node = std::make_unique<TKRVExprNodeArithmetic>(opNegate, settings_);
  node->AddChild(std::move(primary));
  return node;
}

TKRVExprNodePtr TKRVExprParser::ParsePrimary() {
  const TToken& t = Token();
  switch (t.TokenType) {
    case tktInt:
    case tktFloat: return ParseNumber();
    case tktQuotedString: {
      // Engine text ends at its first zero byte; empty text is NULL.
      TKRVVariant text(stString);
      // Only the text before the first zero byte is kept.
      text.SetAsString(std::string_view(t.Text).substr(0, t.Text.find('\0')), settings_);
      Advance();
      return std::make_unique<TKRVExprNodeConst>(text, settings_);
    }
    case tktParameter: return ParseParameter();
    // Parentheses hold a sub-select when SELECT follows, and otherwise a full boolean expression.
    // When the inside does not parse or ")" is missing, the lexer goes back to the "(" and null is
    // answered, so the caller reports from that place.
    case tktLeftParenthesis: {
      const int start = Pos();
      if (Peek(1).TokenType == tktReservedWord && Peek(1).ReservedWord == rwSELECT) return ParseParenthesisedSubselect();
      Advance();
      TKRVExprNodePtr inner = ParseBoolean();
      if (inner && IsKind(tktRightParenthesis)) {
        Advance();
        return inner;
      }
      MoveTo(start);
      return nullptr;
    }
    case tktReservedWord:
      // A reserved-word token without a word code is a plain name. Tokens with a code go to
      // ParseKeyword, where a word that no case handles answers null and is not taken as a column.
      if (t.ReservedWord == rwNone) return ParseColumn();
      return ParseKeyword();
    case tktString:
    case tktBracketedString: return ParseColumn();
    default: return nullptr;
  }
}

// An integer goes through from_chars into 64 bits. Text that is out of range or not fully consumed
// raises 30062. Values below 2147483647 become 32-bit integers and the rest become large integers:
// "2147483646" is an integer and "2147483647" is a large integer.
TKRVExprNodePtr TKRVExprParser::ParseNumber() {
  const TToken& t = Token();
  TKRVVariant value;
  if (t.TokenType == tktInt) {
    int64_t v = 0;
    const auto [end, error] = std::from_chars(t.Text.data(), t.Text.data() + t.Text.size(), v);
    if (error != std::errc() || end != t.Text.data() + t.Text.size())
      throw KRVError(30062, t.Text, t.LineNum, t.ColumnNum);
    if (v < 2147483647) {
      value.SetAsInteger(static_cast<int32_t>(v), settings_);
    } else {
      value.SetAsLargeInt(v, settings_);
    }
  } else {
    double v = 0;
    // A float is rejected when it does not convert or when the result is not finite.
    if (!platform::TryStrToFloat(t.Text, v) || !std::isfinite(v)) throw KRVError(30062, t.Text, t.LineNum, t.ColumnNum);
    value.SetAsDouble(v, settings_);
  }
  Advance();
  return std::make_unique<TKRVExprNodeConst>(value, settings_);
}

TKRVExprNodePtr TKRVExprParser::ParseParameter() {
  const TToken& t = Token();
  // A parameter without a value is given an empty variant. The token text and the positional flag
  // go along with the value.
  TKRVExprNodePtr node =
      TKRVExprNodeConst::FromParameter(t.ParamValue ? *t.ParamValue : TKRVVariant(), t.Text, t.Positional, settings_);
  Advance();
  return node;
}

TKRVExprNodePtr TKRVExprParser::ParseDateLiteral(uint16_t word) {
  Advance();
  const TToken& t = Token();
  // The "no string" codes for DATE, TIME and TIMESTAMP are 20283, 20285 and 20287. Each "bad
  // string" code is the next number.
  const int noString = word == rwDATE ? 20283 : word == rwTIME ? 20285 : 20287;
  const int badString = noString + 1;
  if (t.TokenType != tktQuotedString) throw KRVError(noString, t.Text, t.LineNum, t.ColumnNum);
  int32_t day = 0, ms = 0;
  TKRVVariant value;
  bool ok = false;
  std::string_view pattern;
  if (word == rwDATE) {
    pattern = "YYYY-MM-DD";
    ok = platform::TryParseIsoDate(t.Text, day);
    if (ok) value.SetAsDate(day, settings_);
  } else if (word == rwTIME) {
    pattern = "HH:MM:SS";
    ok = platform::TryParseIsoTime(t.Text, ms);
    if (ok) value.SetAsTime(ms, settings_);
  } else {
    pattern = "YYYY-MM-DD HH:MM:SS";
    ok = platform::TryParseIsoDateTime(t.Text, day, ms);
    if (ok) value.SetAsTimeStamp(TKRVTimeStamp{day, ms}, settings_);
  }
  if (!ok) throw KRVError(badString, pattern, t.Text, t.LineNum, t.ColumnNum);
  Advance();
  return std::make_unique<TKRVExprNodeConst>(value, settings_);
}

// Accepts quoted strings and reserved words as well as identifiers, but not operator text.
// LASTAUTOINC uses it for its table and field names.
bool TKRVExprParser::ReadName(std::string& name) {
  const TToken& t = Token();
  const bool nameLike = t.TokenType == tktBracketedString || t.TokenType == tktQuotedString ||
                        t.TokenType == tktReservedWord || (t.TokenType == tktString && !IsOperatorText(t.Text));
  if (!nameLike) return false;
  name = t.Text;
  Advance();
  return true;
}

TKRVExprNodePtr TKRVExprParser::ParseColumn() {
  const TToken& t = Token();
  // Operator text is not a column. A name followed by "(" is a function call that ParseKeyword did
  // not recognise, so it is refused instead of being read as a column.
  if (t.TokenType == tktString && IsOperatorText(t.Text)) return nullptr;
  if (Peek(1).TokenType == tktLeftParenthesis) return nullptr;
  std::string qualifier, name = t.Text;
  Advance();
  // For "T.A", T becomes the qualifier and A the name. When the dot is not followed by something
  // name-like, the dot is left unconsumed and the name stands alone. Unlike ReadName, a quoted
  // string is not accepted after the dot.
  if (IsKind(tktDot)) {
    const TToken& second = Peek(1);
    const bool nameLike = second.TokenType == tktBracketedString || second.TokenType == tktReservedWord ||
                          (second.TokenType == tktString && !IsOperatorText(second.Text));
    if (nameLike) {
      Advance();
      qualifier = std::move(name);
      name = Token().Text;
      Advance();
    }
  }
  // The node is told whether it belongs to a filter, through the InFilter option.
  return std::make_unique<TKRVExprNodeField>(std::move(qualifier), std::move(name), options_.InFilter, settings_);
}

TKRVExprNodePtr TKRVExprParser::ParseKeyword() {
  const uint16_t word = Token().ReservedWord;
  for (const WordOp& a : kAggregates)
    if (a.word == word) return ParseAggregate(a.op);
  for (const WordOp& f : kStringFunctions)
    if (f.word == word) return ParseStringFunction(f.op);
  for (const WordOp& f : kNumericFunctions)
    if (f.word == word) return ParseNumericFunction(f.op);
  switch (word) {
    case rwTRUE:
    case rwFALSE: {
      TKRVVariant value;
      value.SetAsBoolean(word == rwTRUE, settings_);
      Advance();
      return std::make_unique<TKRVExprNodeConst>(value, settings_);
    }
    case rwNULL:
      Advance();
      return std::make_unique<TKRVExprNodeConst>(TKRVVariant(), settings_);
    case rwDATE:
    case rwTIME:
    case rwTIMESTAMP: return ParseDateLiteral(word);
    case rwCAST: return ParseCast();
    case rwCASE: return ParseCase();
    case rwCOALESCE: return ParseCoalesce();
    case rwPOS: return ParsePosition(false);
    case rwPOSITION: return ParsePosition(true);
    case rwSUBSTRING: return ParseSubstring();
    case rwSYSDATE:
    case rwNOW:
    case rwCURRENT_TIMESTAMP:
    case rwCURRENT_DATE:
    case rwCURRENT_TIME: {
      // SYSDATE, NOW and CURRENT_TIMESTAMP all build the current date-time.
      const int op = word == rwCURRENT_DATE ? opCurrentDate : word == rwCURRENT_TIME ? opCurrentTime : opCurrentDateTime;
      Advance();
      // An empty pair of parentheses may follow.
      if (IsKind(tktLeftParenthesis) && Peek(1).TokenType == tktRightParenthesis) {
        Advance();
        Advance();
      }
      return std::make_unique<TKRVExprNodeDateFunction>(op, settings_);
    }
    case rwTODATE: return ParseDateFormat(opToDate);
    case rwTOSTRING: return ParseDateFormat(opToString);
    case rwEXTRACT: return ParseExtract();
    case rwMIMETOBIN: return ParseMimeToBin();
    case rwLASTAUTOINC: return ParseLastAutoinc();
    case rwROWNUM:
      Advance();
      return std::make_unique<TKRVExprNodeSystem>(settings_);
    default: return nullptr;
  }
}

TKRVExprNodePtr TKRVExprParser::ParseAggregate(int op) {
  const std::string_view name = OperatorName(op);
  Advance();
  Expect(tktLeftParenthesis, 30073, "(");
  // Only COUNT accepts "*". For any other aggregate, "*" is not a value and raises 30079. The ")"
  // after "COUNT(*" uses the same 30074 as the general form.
  if (op == opCount && IsText("*")) {
    Advance();
    Expect(tktRightParenthesis, 30074, ")");
    return std::make_unique<TKRVExprNodeAggregated>(opCountStar, false, settings_);
  }
  const bool distinct = IsWord(rwDISTINCT);
  if (distinct) Advance();
  TKRVExprNodePtr argument = ParseValue();
  if (!argument) ArgumentExpected(30079, name);
  Expect(tktRightParenthesis, 30074, ")");
  auto node = std::make_unique<TKRVExprNodeAggregated>(op, distinct, settings_);
  node->AddChild(std::move(argument));
  return node;
}

TKRVExprNodePtr TKRVExprParser::ParseCast() {
  Advance();
  Expect(tktLeftParenthesis, 30075, "(");
  TKRVExprNodePtr value = ParseValue();
  if (!value) ArgumentExpected(30081, "CAST");
  // AS and a comma are both accepted before the type name.
  if (IsWord(rwAS) || IsKind(tktComma)) {
    Advance();
  } else {
    TokenExpected(30076, "AS");
  }
  const TToken& typeToken = Token();
  if (typeToken.TokenType != tktString && typeToken.TokenType != tktReservedWord) TokenExpected(30078, "data type");
  const TSQLFieldType* type = FindSQLFieldType(typeToken.Text);
  // These two errors carry the type's text but no place.
  if (!type) throw KRVError(30466, typeToken.Text);
  if (!TKRVExprNodeCast::IsCastTarget(type->DeclaredType)) throw KRVError(30077, typeToken.Text);
  Advance();
  // The size stays -1 unless a size in parentheses follows the type. That size must be an integer
  // token from 0 to INT32_MAX, otherwise 30082 is raised; "(10)" gives 10.
  int32_t size = -1;
  if (IsKind(tktLeftParenthesis)) {
    Advance();
    const TToken& s = Token();
    int64_t v = -1;
    if (s.TokenType != tktInt || std::from_chars(s.Text.data(), s.Text.data() + s.Text.size(), v).ec != std::errc() ||
        v < 0 || v > INT32_MAX)
      TokenExpected(30082, "size");
    size = static_cast<int32_t>(v);
    Advance();
    Expect(tktRightParenthesis, 30083, ")");
  }
  Expect(tktRightParenthesis, 30080, ")");
  return std::make_unique<TKRVExprNodeCast>(std::move(value), type->DeclaredType, size, settings_);
}

TKRVExprNodePtr TKRVExprParser::ParseCase() {
  Advance();
  auto node = std::make_unique<TKRVExprNodeCase>(settings_);
  // CASE is searched when WHEN follows the word CASE at once. Otherwise the simple form reads an
  // input value first. Both paths make sure at least one WHEN follows, so the node never lacks a
  // WHEN branch.
  const bool searched = IsWord(rwWHEN);
  if (!searched) {
    TKRVExprNodePtr input = ParseValue();
    if (!input) FoundInstead(30467);
    node->SetInput(std::move(input));
    if (!IsWord(rwWHEN)) TokenExpected(30468, "WHEN");
  }
  while (IsWord(rwWHEN)) {
    Advance();
    // Searched branches test boolean conditions, and simple branches give values to compare with
    // the input. In the simple form, 30469 is raised both for a missing WHEN value and for a
    // missing result.
    TKRVExprNodePtr when = searched ? ParseBoolean() : ParseValue();
    if (!when) FoundInstead(searched ? 30474 : 30469);
    ExpectWord(rwTHEN, searched ? 30475 : 30470);
    TKRVExprNodePtr then = ParseValue();
    if (!then) FoundInstead(searched ? 30476 : 30469);
    node->AddWhen(std::move(when), std::move(then));
  }
  if (IsWord(rwELSE)) {
    Advance();
    TKRVExprNodePtr otherwise = ParseValue();
    if (!otherwise) FoundInstead(searched ? 30477 : 30471);
    node->SetElse(std::move(otherwise));
  }
  ExpectWord(rwEND, searched ? 30473 : 30472);
  return node;
}

TKRVExprNodePtr TKRVExprParser::ParseCoalesce() {
  Advance();
  Expect(tktLeftParenthesis, 30485, "(");
  // COALESCE is held in a CASE node as coalesce arguments in their written order. At least one
  // argument is required, and 20276 reports only the place.
  auto node = std::make_unique<TKRVExprNodeCase>(settings_);
  TKRVExprNodePtr first = ParseValue();
  if (!first) throw KRVError(20276, Token().LineNum, Token().ColumnNum);
  node->AddCoalesceArgument(std::move(first));
  while (IsKind(tktComma)) {
    Advance();
    TKRVExprNodePtr next = ParseValue();
    if (!next) ArgumentExpected(30505, "COALESCE");
    node->AddCoalesceArgument(std::move(next));
  }
  Expect(tktRightParenthesis, 30486, ")");
  return node;
}

TKRVExprNodePtr TKRVExprParser::ParseStringFunction(int op) {
  Advance();
  Expect(tktLeftParenthesis, 30084, "(");
  TKRVExprNodePtr argument = ParseValue();
  if (!argument) {
    const TToken& t = Token();
    // The message names the function and the token found.
    throw KRVError(30092, TKRVExprNodeStringFunction::FunctionName(op), t.Text, t.LineNum, t.ColumnNum);
  }
  Expect(tktRightParenthesis, 30086, ")");
  auto node = std::make_unique<TKRVExprNodeStringFunction>(op, settings_);
  node->AddChild(std::move(argument));
  return node;
}

TKRVExprNodePtr TKRVExprParser::ParsePosition(bool sqlForm) {
  const std::string_view name = sqlForm ? "POSITION" : "POS";
  Advance();
  Expect(tktLeftParenthesis, 30089, "(");
  TKRVExprNodePtr sub = ParseValue();
  if (!sub) ArgumentExpected(30085, name);
  // POSITION uses "sub IN text" and POS uses "sub, text". Both build opPos with the substring as
  // the first child, and both use 30090 for the missing separator.
  if (sqlForm) {
    ExpectWord(rwIN, 30090);
  } else {
    Expect(tktComma, 30090, ",");
  }
  TKRVExprNodePtr text = ParseValue();
  if (!text) ArgumentExpected(30085, name);
  Expect(tktRightParenthesis, 30091, ")");
  auto node = std::make_unique<TKRVExprNodeStringFunction>(opPos, settings_);
  node->AddChild(std::move(sub));
  node->AddChild(std::move(text));
  return node;
}

TKRVExprNodePtr TKRVExprParser::ParseSubstring() {
  Advance();
  Expect(tktLeftParenthesis, 30093, "(");
  TKRVExprNodePtr text = ParseValue();
  if (!text) ArgumentExpected(30094, "SUBSTRING");
  // The first separator fixes the style. With commas, an optional ", length" may follow. With
  // FROM, an optional "FOR length" may follow. So in "SUBSTRING(s FROM 1, 2)" the comma is not
  // taken, and the Expect for ")" raises 30097.
  const bool commas = IsKind(tktComma);
  if (commas || IsWord(rwFROM)) {
    Advance();
  } else {
    TokenExpected(30095, "FROM");
  }
  TKRVExprNodePtr start = ParseValue();
  if (!start) ArgumentExpected(30099, "SUBSTRING");
  auto node = std::make_unique<TKRVExprNodeStringFunction>(opSubstring, settings_);
  node->AddChild(std::move(text));
  node->AddChild(std::move(start));
  if ((commas && IsKind(tktComma)) || (!commas && IsWord(rwFOR))) {
    Advance();
    TKRVExprNodePtr length = ParseValue();
    if (!length) ArgumentExpected(30101, "SUBSTRING");
    node->AddChild(std::move(length));
  }
  Expect(tktRightParenthesis, 30097, ")");
  return node;
}

TKRVExprNodePtr TKRVExprParser::ParseDateFormat(int op) {
  const bool toDate = op == opToDate;
  const std::string_view name = toDate ? "TODATE" : "TOSTRING";
  Advance();
  Expect(tktLeftParenthesis, toDate ? 30098 : 30104, "(");
  TKRVExprNodePtr value = ParseValue();
  if (!value) ArgumentExpected(toDate ? 30102 : 30107, name);
  Expect(tktComma, toDate ? 30100 : 30105, ",");
  const TToken& format = Token();
  // The format must be a quoted literal. A parameter or an expression raises 30109 for TODATE and
  // 30096 for TOSTRING.
  if (format.TokenType != tktQuotedString) {
    throw KRVError(toDate ? 30109 : 30096, format.Text, format.LineNum, format.ColumnNum);
  }
  auto node = std::make_unique<TKRVExprNodeDateFunction>(op, settings_);
  node->SetFormat(format.Text);
  Advance();
  Expect(tktRightParenthesis, toDate ? 30103 : 30106, ")");
  node->AddChild(std::move(value));
  return node;
}

TKRVExprNodePtr TKRVExprParser::ParseExtract() {
  Advance();
  Expect(tktLeftParenthesis, 30108, "(");
  static constexpr std::string_view kParts = "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND";
  static constexpr uint16_t kWords[] = {rwYEAR, rwMONTH, rwDAY, rwHOUR, rwMINUTE, rwSECOND};
  const TToken& partToken = Token();
  if (partToken.TokenType != tktReservedWord) TokenExpected(20278, kParts);
  int part = -1;
  // The part's index in kWords order (YEAR 0 ... SECOND 5) is cast to TDatePart. A reserved word
  // outside the six raises 20279, and a non-word raises 20278.
  for (int i = 0; i < 6; ++i)
    if (partToken.ReservedWord == kWords[i]) part = i;
  if (part < 0) TokenExpected(20279, kParts);
  Advance();
  ExpectWord(rwFROM, 20282);
  TKRVExprNodePtr value = ParseValue();
  if (!value) ArgumentExpected(20281, "EXTRACT");
  Expect(tktRightParenthesis, 20280, ")");
  auto node = std::make_unique<TKRVExprNodeDateFunction>(opExtract, settings_);
  node->SetDatePart(static_cast<TKRVExprNodeDateFunction::TDatePart>(part));
  node->AddChild(std::move(value));
  return node;
}

TKRVExprNodePtr TKRVExprParser::ParseNumericFunction(int op) {
  const std::string_view name = TKRVExprNodeArithmetic::FunctionName(op);
  Advance();
  Expect(tktLeftParenthesis, 30478, "(");
  // Every function in kNumericFunctions, RAND included, requires one argument. A second argument
  // is read only for POWER, where it is required, and for ROUND, where it is optional. Any other
  // comma leads to 30479 at the ")" check.
  auto node = std::make_unique<TKRVExprNodeArithmetic>(op, settings_);
  TKRVExprNodePtr x = ParseValue();
  if (!x) ArgumentExpected(30503, name);
  node->AddChild(std::move(x));
  if (op == opPower) {
    if (!IsKind(tktComma)) throw KRVError(20267, Token().LineNum, Token().ColumnNum);
    Advance();
    TKRVExprNodePtr y = ParseValue();
    if (!y) ArgumentExpected(30503, name);
    node->AddChild(std::move(y));
  } else if (op == opRound && IsKind(tktComma)) {
    Advance();
    TKRVExprNodePtr places = ParseValue();
    if (!places) ArgumentExpected(30504, name);
    node->AddChild(std::move(places));
    if (IsKind(tktComma)) {
      Advance();
      bool found = false;
      // The mode is set from whichever round word the current token is. The Advance after the loop
      // consumes that word.
      for (const RoundWord& w : kRoundWords) {
        if (IsWord(w.word)) {
          node->SetRoundMode(w.mode);
          found = true;
        }
      }
      if (!found) TokenExpected(30481, "HALFEVEN, HALFPOS, HALFNEG, HALFDOWN, HALFUP, RNDNEG, RNDPOS, RNDDOWN or RNDUP");
      Advance();
    }
  }
  Expect(tktRightParenthesis, 30479, ")");
  return node;
}

TKRVExprNodePtr TKRVExprParser::ParseMimeToBin() {
  Advance();
  Expect(tktLeftParenthesis, 30487, "(");
  const TToken& text = Token();
  // Only a quoted literal is accepted, and the blob node is built from the token's text.
  if (text.TokenType != tktQuotedString) throw KRVError(30480, "MimeToBin()", text.Text, text.LineNum, text.ColumnNum);
  auto node = std::make_unique<TKRVExprNodeBlob>(text.Text, settings_);
  Advance();
  Expect(tktRightParenthesis, 30502, ")");
  return node;
}

TKRVExprNodePtr TKRVExprParser::ParseLastAutoinc() {
  Advance();
  Expect(tktLeftParenthesis, 30506, "(");
  // MEMORY may stand before the table name or after it. Either place sets the in-memory flag, as
  // does the query being in memory.
  bool inMemory = IsWord(rwMEMORY);
  if (inMemory) Advance();
  std::string table, field;
  if (!ReadName(table)) FoundInstead(30176);
  if (IsWord(rwMEMORY)) {
    inMemory = true;
    Advance();
  }
  Expect(tktComma, 30334, ",");
  if (!ReadName(field)) FoundInstead(30163);
  Expect(tktRightParenthesis, 30188, ")");
  TKRVExpressionQuery* query = options_.Query;
  // Without a query, the node gets no source and an empty database name.
  return std::make_unique<TKRVExprNodeSystem>(query ? query->LastAutoincSource() : nullptr,
                                              query ? query->DatabaseName() : std::string(), std::move(table),
                                              inMemory || (query && query->InMemory()), std::move(field), settings_);
}

// ---- building ----

TKRVExprNodePtr TKRVExprParser::Not(TKRVExprNodePtr node) {
  auto result = std::make_unique<TKRVExprNodeBoolean>(opNot, settings_);
  result->AddChild(std::move(node));
  return result;
}

TKRVExprNodePtr TKRVExprParser::IsNull(TKRVExprNodePtr node, bool negate) {
  auto result = std::make_unique<TKRVExprNodeBoolean>(negate ? opIsNotNull : opIsNull, settings_);
  result->AddChild(std::move(node));
  return result;
}

// The rewrite happens only when one side is a column and the other is a NULL constant of string or
// date-time type. The left side is tried as the column first. A NULL integer parameter stays a
// comparison, while an empty-string parameter turns "S = :p" into IS NULL(S).
TKRVExprNodePtr TKRVExprParser::BuildComparison(int op, TKRVExprNodePtr left, TKRVExprNodePtr right) {
  // column = NULL and column <> NULL with a text or date-time NULL become IS [NOT] NULL.
  if (op == opEqual || op == opNotEqual) {
    for (int side = 0; side < 2; ++side) {
      TKRVExprNodePtr& column = side == 0 ? left : right;
      TKRVExprNodePtr& other = side == 0 ? right : left;
      const auto* constant = dynamic_cast<const TKRVExprNodeConst*>(other.get());
      if (!dynamic_cast<const TKRVExprNodeField*>(column.get()) || !constant || !constant->Value().IsNull()) continue;
      const TKRVStorageType t = constant->Value().DataType();
      if (IsStringType(t) || IsDateTimeType(t)) return IsNull(std::move(column), op == opNotEqual);
    }
  }
  auto node = std::make_unique<TKRVExprNodeComparison>(op, std::move(left), std::move(right), settings_);
  node->SetCaseInsensitive(options_.CaseInsensitive);
  // A partial key: a text constant ending in "*" compares as a prefix.
  if (options_.PartialKey) {
    for (int i = 0; i < 2; ++i) {
      auto* constant = dynamic_cast<TKRVExprNodeConst*>(&node->Child(i));
      if (!constant || constant->Value().IsNull() || !constant->Value().IsString()) continue;
      const ConstantText text = TextOf(constant->Value(), settings_);
      if (text.size() == 0 || text.at(text.size() - 1) != U'*') continue;
      constant->SetValue(WithoutLastCharacter(text));
      node->MakePrefix(TKRVExprNodeComparison::PrefixForm::PartialKey, i);
      break;
    }
  }
  return node;
}

TKRVExprNodePtr TKRVExprParser::BuildLike(bool negate, TKRVExprNodePtr value, TKRVExprNodePtr pattern,
                                          std::string escape) {
  // 'p%' with its only wildcard at the end is a prefix comparison.
  if (escape.empty()) {
    if (auto* constant = dynamic_cast<TKRVExprNodeConst*>(pattern.get());
        constant && !constant->Value().IsNull() && constant->Value().IsString()) {
      const ConstantText text = TextOf(constant->Value(), settings_);
      bool prefix = text.size() >= 2 && text.at(text.size() - 1) == U'%';
      for (size_t i = 0; prefix && i + 1 < text.size(); ++i)
        prefix = text.at(i) != U'%' && text.at(i) != U'_';
      if (prefix) {
        constant->SetValue(WithoutLastCharacter(text));
        // NOT LIKE becomes a prefix "<>". The pattern is child 1, which MakePrefix is told.
        auto node = std::make_unique<TKRVExprNodeComparison>(negate ? opNotEqual : opEqual, std::move(value),
                                                             std::move(pattern), settings_);
        node->SetCaseInsensitive(options_.CaseInsensitive);
        node->MakePrefix(TKRVExprNodeComparison::PrefixForm::Like, 1);
        return node;
      }
    }
  }
  // The general LIKE node keeps the escape text, empty when none was given, and takes the value
  // and then the pattern as its children.
  auto node = std::make_unique<TKRVExprNodeBoolean>(negate ? opNotLike : opLike, settings_);
  node->SetCaseInsensitive(options_.CaseInsensitive);
  node->SetEscape(std::move(escape));
  node->AddChild(std::move(value));
  node->AddChild(std::move(pattern));
  return node;
}

}  // namespace korvel
