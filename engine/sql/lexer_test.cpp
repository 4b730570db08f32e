/*
 * Checks the tokeniser from the outside: each test builds a TKRVLexer, whose constructor tokenises
 * the whole text, then compares tokens, positions, error codes and messages, bound parameter
 * values or navigation results with expected ones. Describe and Tokens flatten every statement of
 * a lexer into one string, so each table case needs a single comparison. The parameter tests fill
 * a TKRVSQLParams collection before building the lexer, because values are looked up during
 * tokenising; changes made afterwards are expected to leave the tokens' values as they were.
 */
#include "engine/sql/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/exception.h"

namespace korvel {
namespace {

// A token as "<kind>:<text>", reserved words as "R<code>:<text>", parameters as "P:<name>".
std::string Describe(const TToken& t) {
  // Kinds without a case here, such as tktNone, show as "?". Operators come out as "S:" because
  // the lexer makes them string tokens.
  switch (t.TokenType) {
    case tktString: return "S:" + t.Text;
    case tktQuotedString: return "Q:" + t.Text;
    case tktBracketedString: return "B:" + t.Text;
    case tktInt: return "I:" + t.Text;
    case tktFloat: return "F:" + t.Text;
    case tktReservedWord: return "R" + std::to_string(t.ReservedWord) + ":" + t.Text;
    case tktParameter: return "P:" + t.Text;
    case tktLeftParenthesis: return "(";
    case tktRightParenthesis: return ")";
    case tktComma: return ",";
    case tktDot: return ".";
    default: return "?";
  }
}

// Every statement's tokens, statements separated by " ; ".
std::string Tokens(std::string_view sql, const TKRVSQLParams* params = nullptr) {
  // Errors are raised by this construction, so a failing case throws out of Tokens before any text
  // is built.
  const TKRVLexer lexer(sql, params);
  std::string out;
  for (int c = 0; c < lexer.CommandCount(); ++c) {
    if (c > 0) out += " ; ";
    const TSQLCommand& command = lexer.Command(c);
    for (int i = 0; i < command.TokenCount(); ++i) {
      if (i > 0) out += ' ';
      // Tokens are read straight from the stored statement, so the lexer's current statement and
      // token index are never used.
      out += Describe(command.Tokens[static_cast<size_t>(i)]);
    }
  }
  return out;
}

struct TokenCase {
  const char* name;
  const char* sql;
  const char* tokens;
};

TEST(Lexer, TokenRules) {
  // Traced examples: "1-2" is "I:1 S:- I:2" because "-" ends the number; in "a!=b" the "!"
  // continues the name "a!" and "=" is its own token; "END-EXEC" splits at "-" into two reserved
  // words.
  const TokenCase cases[] = {
      {"runner query", "select distinct DERS from T Where SINIF=\"9\" order by DERS",
       "R179:select R68:distinct S:DERS R90:from S:T R224:Where S:SINIF S:= Q:9 R151:order R20:by S:DERS"},
      {"empty statements vanish", "a;;b", "S:a ; S:b"},
      {"only blanks and comments", "  -- x\n /* y */ ; ;", ""},
      {"doubled quote", "'It''s'", "Q:It's"},
      {"doubled bracket", "[a]]b]", "B:a]b"},
      {"double quotes are a quoted string", "\"a\"\"b\"", "Q:a\"b"},
      {"exponents", "1e-5 1.5E+3", "F:1e-5 F:1.5E+3"},
      {"minus between numbers", "1-2", "I:1 S:- I:2"},
      {"leading dot", ".5", "F:.5"},
      {"qualified name", "t.f", "S:t . S:f"},
      {"multi-character operators", "a<>b<=c>=d||e", "S:a S:<> S:b S:<= S:c S:>= S:d S:|| S:e"},
      {"single-character comparisons", "a<5 b>6", "S:a S:< I:5 S:b S:> I:6"},
      {"bang is part of a name", "a!=b", "S:a! S:= S:b"},
      {"not-equal with bang alone", "a != b", "S:a S:! S:= S:b"},
      {"operators end names", "a+b-c*d/e", "S:a S:+ S:b S:- S:c S:* S:d S:/ S:e"},
      {"parentheses and commas", "f(a,b)", "S:f ( S:a , S:b )"},
      {"reserved words any case", "SeLeCt Select", "R179:SeLeCt R179:Select"},
      {"last reserved word", "rndup", "R291:rndup"},
      {"end-exec splits", "END-EXEC", "R73:END S:- R78:EXEC"},
      {"back-quoted reserved word", "`order`", "R292:order"},
      {"back-quote escapes", "`a\\`b\\\\c`", "S:a`b\\c"},
      {"back-quote doubled", "`a``b`", "S:a`b"},
      {"bracketed reserved word", "[ORDER]", "B:ORDER"},
      {"comment ends a token", "abc--x\ndef", "S:abc S:def"},
      {"block comment ends a token", "abc/*x*/def", "S:abc S:def"},
      {"unterminated block comment", "a /* b", "S:a"},
      {"semicolon inside quotes", "'a;b';c", "Q:a;b ; S:c"},
      {"number then dot", "1.2.3", "F:1.2.3"},
      {"dot then name", "a . b", "S:a . S:b"},
  };
  // The case name is streamed so that a failure shows which rule broke.
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.sql), c.tokens) << c.name;
}

TEST(Lexer, PositionsCountLinesAndColumns) {
  // CR does not advance the column; LF starts a new line; comments and quotes count too.
  const TKRVLexer lexer("x --comment\ny\r\n  'a\nb' /* c\n */ z", nullptr);
  ASSERT_EQ(lexer.CommandCount(), 1);
  const auto& t = lexer.Command(0).Tokens;
  ASSERT_EQ(t.size(), 4u);
  const int expected[4][2] = {{1, 1}, {2, 1}, {3, 3}, {5, 5}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(t[i].LineNum, expected[i][0]) << i;
    EXPECT_EQ(t[i].ColumnNum, expected[i][1]) << i;
  }
  EXPECT_EQ(t[2].Text, "a\nb");
  // The end of the last token.
  EXPECT_EQ(t[3].EndLineNum, 5);
  // The end column is one past the last character: "z" sits at column 5 and ends at 6.
  EXPECT_EQ(t[3].EndColumnNum, 6);
}

struct ErrorCase {
  const char* sql;
  int code;
  const char* message;
};

TEST(Lexer, ErrorsCarryCodeTextAndPosition) {
  const ErrorCase cases[] = {
      {"(a", 30059, "Missing symbol ')' at line 1, column 1 - Native error: 30059"},
      {"a)", 30060, "Unexpected symbol ')' found at line 1, column 2 - Native error: 30060"},
      {"x;\n  ((a) ", 30059, "Missing symbol ')' at line 2, column 4 - Native error: 30059"},
      {"(a));(b", 30060, "Unexpected symbol ')' found at line 1, column 4 - Native error: 30060"},
      {"a;\n 'abc", 30061, "Unterminated string at line 2, column 2 - Native error: 30061"},
      {"[abc", 30061, "Unterminated string at line 1, column 1 - Native error: 30061"},
      {"`abc", 30061, "Unterminated string at line 1, column 1 - Native error: 30061"},
      {"12abc", 30062, "Invalid numeric symbol 'a' at line 1, column 3 - Native error: 30062"},
      {"x = 3'a'", 30062, "Invalid numeric symbol ''' at line 1, column 6 - Native error: 30062"},
      {":p", 30358, "Value for parameter 'p' not found - Native error: 30358"},
      {"?", 30358, "Value for parameter 'Param1' not found - Native error: 30358"},
  };
  for (const auto& c : cases) {
    try {
      // Only the construction is needed to raise the error; reaching the next line means nothing
      // was raised.
      TKRVLexer lexer(c.sql, nullptr);
      ADD_FAILURE() << c.sql << " raised nothing";
    } catch (const EKRVException& e) {
      EXPECT_EQ(e.NativeError(), c.code) << c.sql;
      EXPECT_EQ(e.Message(), c.message) << c.sql;
    }
  }
}

TEST(Lexer, ParametersAreBoundWhileTokenising) {
  TKRVSQLParams params;
  TKRVSQLParam& snf = params.AddParam();
  snf.SetName("snf");
  snf.SetAsString("9");
  TKRVSQLParam& second = params.AddParam();
  second.SetName("Second");
  second.SetAsInteger(7);
  TKRVSQLParam& quoted = params.AddParam();
  quoted.SetName("my param");
  quoted.SetAsInteger(1);

  // Token indices: in the first statement ":SNF" is token 2 and ":Snf" token 6; in the second,
  // ":'my param'" is 2, the two "?" are 4 and 6, and ":[Second]" is 8.
  TKRVLexer lexer("a = :SNF and b = :Snf; c = :'my param' and ? = ? or :[Second]", &params);
  // The checks below still expect "9", so the tokens hold the value read while tokenising.
  snf.SetAsString("changed");  // no effect on the tokens already made
  ASSERT_EQ(lexer.CommandCount(), 2);
  const auto& first = lexer.Command(0).Tokens;
  EXPECT_EQ(first[2].TokenType, tktParameter);
  EXPECT_EQ(first[2].Text, "SNF");
  EXPECT_EQ(first[2].ParamValue->AsString(), "9");
  EXPECT_EQ(first[6].ParamValue->AsString(), "9");
  // A separate lexer, used only for its text: quoted names lose their quotes and each "?" is named
  // "Param" plus its position in the request.
  EXPECT_EQ(Tokens("c = :'my param' and ? = ? or :[Second]", &params),
            "S:c S:= P:my param R6:and P:Param1 S:= P:Param2 R150:or P:Second");
  // The n-th "?" of the whole request takes the n-th parameter: here the second statement
  // holds the first and second.
  const auto& next = lexer.Command(1).Tokens;
  EXPECT_EQ(next[2].ParamValue->AsInteger(), 1);
  EXPECT_EQ(next[4].ParamValue->AsString(), "9");
  EXPECT_EQ(next[6].ParamValue->AsInteger(), 7);
  EXPECT_EQ(next[8].ParamValue->AsInteger(), 7);

  // A "?" beyond the collection raises the collection's index error with its 0-based index.
  try {
    // Three parameters and four "?": the fourth "?" asks for index 3.
    TKRVLexer beyond("? ? ? ?", &params);
    ADD_FAILURE() << "no error";
  } catch (const EKRVException& e) {
    EXPECT_EQ(e.NativeError(), 40011);
    EXPECT_EQ(e.Message(), "List index out of bounds (3) - Native error: 40011");
  }
}

TEST(Lexer, ParameterNamesFoldWithoutTheLocale) {
  // Under Turkish casing rules "i" would become the dotted capital and ":LIST1" would miss
  // "list1"; names fold the same way on every machine.
  TKRVSQLParams params;
  TKRVSQLParam& list = params.AddParam();
  list.SetName("list1");
  list.SetAsString("9");
  for (const char* sql : {"Sinif = :LIST1", "Sinif = :list1", "Sinif = :List1"}) {
    const TKRVLexer lexer(sql, &params);
    EXPECT_EQ(lexer.Command(0).Tokens[2].ParamValue->AsString(), "9") << sql;
  }
  // A spelling that differs from the stored name in a non-ASCII byte finds nothing, so folding
  // leaves such bytes alone.
  EXPECT_EQ(params.FindParam("L\xDDST1"), nullptr);
}

TEST(Lexer, ParameterValuesKeepTypeAndNull) {
  TKRVSQLParams params;
  TKRVSQLParam& p = params.AddParam();
  p.SetName("p");
  // Clear with a type leaves the parameter NULL but typed; the token's value must keep both.
  p.Clear(stWideString);
  const TKRVLexer lexer(":p", &params);
  const TToken& t = lexer.Command(0).Tokens[0];
  EXPECT_EQ(t.ParamValue->DataType(), stWideString);
  EXPECT_TRUE(t.ParamValue->IsNull());
}

TEST(Lexer, TokenNavigation) {
  TKRVLexer lexer("a b c; d", nullptr);
  TToken t;
  // No statement is current until NextCommand is first called.
  EXPECT_EQ(lexer.CurrentCommand(), -1);
  ASSERT_TRUE(lexer.NextCommand());
  EXPECT_TRUE(lexer.GetCurrentToken(t));
  EXPECT_EQ(t.Text, "a");
  EXPECT_TRUE(lexer.LookAhead(t));
  EXPECT_EQ(t.Text, "b");
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 0);
  EXPECT_TRUE(lexer.GetNextToken(t));
  EXPECT_EQ(t.Text, "b");
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 1);
  EXPECT_TRUE(lexer.GetNextToken(t));
  EXPECT_EQ(t.Text, "c");
  // Past the end: tktNone placed after the last token, and the index still moves.
  EXPECT_FALSE(lexer.GetNextToken(t));
  EXPECT_EQ(t.TokenType, tktNone);
  EXPECT_EQ(t.Text, "");
  // The index moves past the end even though nothing was read.
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 3);
  EXPECT_FALSE(lexer.GetCurrentToken(t));
  // "a b c" ends after "c" at column 5, so the end token stands at column 6.
  EXPECT_EQ(t.ColumnNum, 6);
  EXPECT_TRUE(lexer.SetCurrentTokenNo(1, t));
  EXPECT_EQ(t.Text, "b");
  ASSERT_TRUE(lexer.NextCommand());
  EXPECT_TRUE(lexer.GetCurrentToken(t));
  EXPECT_EQ(t.Text, "d");
  EXPECT_FALSE(lexer.NextCommand());
  // Calling NextCommand again past the last statement keeps answering false.
  EXPECT_FALSE(lexer.NextCommand());

  // AddCommand makes the new statement current, so the token added next is read back at index 0
  // without calling NextCommand.
  lexer.AddCommand();
  TToken made;
  made.TokenType = tktString;
  made.Text = "x";
  lexer.AddToken(made);
  EXPECT_EQ(lexer.CommandCount(), 3);
  EXPECT_TRUE(lexer.GetCurrentToken(t));
  EXPECT_EQ(t.Text, "x");
}

TEST(Lexer, ReservedWordTests) {
  TToken word;
  word.TokenType = tktReservedWord;
  word.ReservedWord = rwSELECT;
  TToken quoted = word;
  quoted.ReservedWord = rwNone;
  TToken name;
  name.TokenType = tktString;
  EXPECT_TRUE(IsReservedWord(word, rwSELECT));
  EXPECT_FALSE(IsReservedWord(word, rwFROM));
  // rwNone as the wanted code accepts any reserved-word token, even a back-quoted one with no
  // code; a plain name never matches.
  EXPECT_TRUE(IsReservedWord(word, rwNone));
  EXPECT_FALSE(IsReservedWord(quoted, rwSELECT));
  EXPECT_TRUE(IsReservedWord(quoted, rwNone));
  EXPECT_FALSE(IsReservedWord(name, rwNone));
  EXPECT_EQ(FindReservedWord("action"), 1);
  EXPECT_EQ(FindReservedWord("Password"), 230);
  EXPECT_EQ(FindReservedWord("RNDUP"), 291);
  EXPECT_EQ(FindReservedWord("SINIF"), -1);
  EXPECT_EQ(FindReservedWord(""), -1);
  // Upper-casing is ASCII only: a dotless i never makes a reserved word.
  EXPECT_EQ(FindReservedWord("l\xFDke"), -1);
  EXPECT_EQ(FindReservedWord("like"), rwLIKE);
  // Each code from 1 to kReservedWordCount maps back to itself through its own text, so no two
  // codes share a word.
  for (int code = 1; code <= kReservedWordCount; ++code) EXPECT_EQ(FindReservedWord(ReservedWordText(code)), code);
}

}  // namespace
}  // namespace korvel
