// Our own demo question bank in Turkish: grades 9, 10 and 11, three subjects each
// (MATEMATİK, FİZİK, TÜRKÇE), two topics each, five questions per topic, every question
// and answer as rich text (RTF as the editor writes it). The right answer is in A, as the
// programs expect. One topic's name holds a quote ("EŞ ANLAMLI SÖZCÜKLER ('ANLAMDAŞ')").
// The set is computed, not random: the same every time.
#pragma once

#include <string>
#include <vector>

namespace velimora_setup {

struct TDemoQuestion {
  std::string Sinif, Ders, Konu;  // UTF-8 text
  std::string Soru, A, B, C, D;   // RTF
};

std::vector<TDemoQuestion> DemoQuestions();

}  // namespace velimora_setup
