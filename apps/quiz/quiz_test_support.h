// Test support for the quiz runner: questions in rich text as a Windows rich edit stores
// them, and the question table of the programs filled with them in the in-memory database,
// read through the engine's table component.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/access_test_support.h"
#include "platform/text/code_page_1254.h"

namespace velimora::testing {

// `text` (UTF-8) as one RTF paragraph in Times New Roman, code page 1254, with the given
// character formatting words ("\b", "\ul\i", ...).
inline std::string Rtf(std::string_view text, std::string_view formatting = "\\b") {
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1254\\deff0\\deflang1055{\\fonttbl{\\f0\\fnil\\fcharset162 Times New Roman;}}";
  rtf += "\r\n\\viewkind4\\uc1\\pard";
  rtf += formatting;
  rtf += "\\f0\\fs28 ";
  for (const unsigned char byte : platform::Utf8ToCp1254(text)) {
    if (byte >= 0x80) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\'%02x", byte);
      rtf += escape;
    } else if (byte == '\\' || byte == '{' || byte == '}') {
      rtf += '\\';
      rtf += static_cast<char>(byte);
    } else {
      rtf += static_cast<char>(byte);
    }
  }
  rtf += "\\par\r\n}\r\n";
  return rtf;
}

// One row of the question table; the question and the answers are stored bytes (rich text).
struct QuestionRow {
  std::string sinif, ders, konu;
  std::string soru, a, b, c, d;
};

// A question of a topic with plain answers, each made rich text.
inline QuestionRow Question(std::string sinif, std::string ders, std::string konu, std::string_view soru,
                            std::string_view a = "A", std::string_view b = "B", std::string_view c = "C",
                            std::string_view d = "D") {
  return {std::move(sinif), std::move(ders), std::move(konu), Rtf(soru), Rtf(a), Rtf(b), Rtf(c), Rtf(d)};
}

class QuestionBankTest : public korvel::testing::EngineTest {
 protected:
  // A question table holding `rows` in this order, open on its first row. Each call makes
  // a new table: "Velimora", then "Velimora2" and so on.
  korvel::TKRVTable& QuestionTable(const std::vector<QuestionRow>& rows) {
    const std::string name = "Velimora" + (++tables_ == 1 ? std::string() : std::to_string(tables_));
    CreateMemoryTable(name, korvel::testing::QuestionFields());
    korvel::TKRVTable& table = MemoryTable(name);
    table.Open();
    for (const QuestionRow& row : rows) {
      table.Append();
      table.FieldByName("SINIF")->SetAsString(row.sinif);
      table.FieldByName("DERS")->SetAsString(row.ders);
      table.FieldByName("KONU")->SetAsString(row.konu);
      const std::string* memos[] = {&row.soru, &row.a, &row.b, &row.c, &row.d};
      const char* names[] = {"SORU", "A", "B", "C", "D"};
      for (int memo = 0; memo < 5; ++memo) table.FieldByName(names[memo])->SetAsString(*memos[memo]);
      table.Post();
    }
    table.First();
    return table;
  }

 private:
  int tables_ = 0;
};

}  // namespace velimora::testing
