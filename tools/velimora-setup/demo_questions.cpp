/*
 * Builds the demo question bank by running each topic's generator for grades 9 to 11 and indices 0
 * to 4, then converting every question and answer from plain text to RTF. Each topic pairs a
 * subject and a topic name with a lambda that computes its question from the grade and the index
 * alone, so every call returns the same set. Generators put the right answer first, and
 * DemoQuestions keeps that order, so the right answer lands in A. With six topics the result holds
 * 3 × 6 × 5 = 90 questions.
 */
#include "tools/velimora-setup/demo_questions.h"

#include <QString>

#include <array>
#include <functional>

#include "platform/ui/rtf/rtf_document.h"
#include "platform/ui/rtf/rtf_writer.h"

namespace velimora_setup {

namespace {

// Converts the text to UTF-16, builds a plain-text document from it and returns that document
// written as RTF.
std::string Rtf(const QString& text) {
  return platform::WriteRtf(platform::DocumentFromPlainText(text.toStdU16String()));
}

struct TPlainQuestion {
  QString Soru;
  std::array<QString, 4> Answers;  // the right one first
};

using TTopicMaker = std::function<TPlainQuestion(int grade, int index)>;

struct TTopic {
  const char* Ders;
  const char* Konu;
  TTopicMaker Make;
};

QString Number(long long value) { return QString::number(value); }

// Four numeric answers: the right one and three near it, all different.
std::array<QString, 4> Numbers(long long right, long long step, const QString& unit = {}) {
  // A unit is set off by a space. Numbers(100, 5, "km") gives "100 km", "105 km", "95 km" and "110
  // km"; the four differ whenever step is not 0.
  const QString suffix = unit.isEmpty() ? QString() : QStringLiteral(" ") + unit;
  return {Number(right) + suffix, Number(right + step) + suffix, Number(right - step) + suffix,
          Number(right + 2 * step) + suffix};
}

struct TWordPair {
  const char16_t* Word;
  const char16_t* Pair;
};

constexpr TWordPair kSynonyms[] = {
    {u"siyah", u"kara"},       {u"beyaz", u"ak"},      {u"kırmızı", u"al"},     {u"cevap", u"yanıt"},
    {u"soru", u"sual"},        {u"öğrenci", u"talebe"}, {u"öğretmen", u"muallim"}, {u"okul", u"mektep"},
    {u"ülke", u"yurt"},        {u"doktor", u"hekim"},  {u"ihtiyar", u"yaşlı"},  {u"misafir", u"konuk"},
    {u"fakir", u"yoksul"},     {u"zengin", u"varsıl"}, {u"şehir", u"kent"}};
constexpr TWordPair kAntonyms[] = {
    {u"sıcak", u"soğuk"}, {u"uzun", u"kısa"},     {u"büyük", u"küçük"},      {u"açık", u"kapalı"},
    {u"zor", u"kolay"},   {u"genç", u"yaşlı"},    {u"hızlı", u"yavaş"},      {u"ağır", u"hafif"},
    {u"geniş", u"dar"},   {u"iyi", u"kötü"},      {u"erken", u"geç"},        {u"dolu", u"boş"},
    {u"yüksek", u"alçak"}, {u"ince", u"kalın"},   {u"aydınlık", u"karanlık"}};

// A word question: pair n of the grade's five, the wrong answers the pairs of the next three.
template <size_t N>
TPlainQuestion WordQuestion(const TWordPair (&pairs)[N], const QString& kind, int grade, int index) {
  // at = (grade − 9) × 5 + index, so grade 9 asks pairs 0–4, grade 10 pairs 5–9 and grade 11 pairs
  // 10–14. pairs[at] is read without wrapping, so grade must be 9 to 11 and index 0 to 4 for these
  // 15-entry tables. The wrong answers wrap: grade 11, index 4 gives at 14 and wrong answers from
  // pairs 0, 1 and 2.
  const size_t at = static_cast<size_t>((grade - 9) * 5 + index);
  auto pair = [&](size_t k) { return QString::fromStdU16String(pairs[(at + k) % N].Pair); };
  return {QStringLiteral("\"%1\" sözcüğünün %2 aşağıdakilerden hangisidir?")
              .arg(QString::fromStdU16String(pairs[at].Word), kind),
          {pair(0), pair(1), pair(2), pair(3)}};
}

const TTopic kTopics[] = {
    {"MATEMATİK", "TOPLAMA VE ÇIKARMA",
     [](int grade, int i) {
       // Grade 9, index 0: a = 900, b = 45, and 900 + 45 − 7 = 938, with wrong answers 939, 937
       // and 940.
       const long long a = 100LL * grade + 17 * i, b = 45LL + 13 * i;
       return TPlainQuestion{QStringLiteral("%1 + %2 − %3 işleminin sonucu kaçtır?").arg(a).arg(b).arg(i + 7),
                             Numbers(a + b - (i + 7), 1)};
     }},
    {"MATEMATİK", "ÜSLÜ SAYILAR",
     [](int grade, int i) {
       // The exponent is 3, 4 or 5 for grades 9 to 11. Grade 10, index 1: base 3, exponent 4,
       // power 81, with wrong answers 84, 78 and 87 (step = base).
       const long long base = 2 + i, exponent = grade - 6;
       long long power = 1;
       for (long long k = 0; k < exponent; ++k) power *= base;
       return TPlainQuestion{QStringLiteral("%1 üssü %2 kaçtır?").arg(base).arg(exponent), Numbers(power, base)};
     }},
    {"FİZİK", "HIZ VE ZAMAN",
     [](int grade, int i) {
       // Grade 9, index 0: speed 50 km/h for 2 hours gives 100 km.
       const long long speed = 10LL * (grade - 4) + 5 * i, hours = 2 + i;
       return TPlainQuestion{
           QStringLiteral("Sabit %1 km/sa hızla giden bir araç %2 saatte kaç km yol alır?").arg(speed).arg(hours),
           Numbers(speed * hours, 5, QStringLiteral("km"))};
     }},
    {"FİZİK", "ÖZKÜTLE",
     [](int grade, int i) {
       // Grade 9, index 0: density 2 and volume 10 give 20 g. The step equals the volume, so the
       // wrong answers 30, 10 and 40 are the masses for densities one and two units away.
       const long long density = grade - 7 + i, volume = 10LL + 5 * i;
       return TPlainQuestion{QStringLiteral("Hacmi %1 cm³ ve özkütlesi %2 g/cm³ olan bir cismin kütlesi kaç gramdır?")
                                 .arg(volume)
                                 .arg(density),
                             Numbers(density * volume, volume, QStringLiteral("g"))};
     }},
    {"TÜRKÇE", "EŞ ANLAMLI SÖZCÜKLER ('ANLAMDAŞ')",
     [](int grade, int i) { return WordQuestion(kSynonyms, QStringLiteral("eş anlamlısı"), grade, i); }},
    {"TÜRKÇE", "ZIT ANLAMLI SÖZCÜKLER",
     [](int grade, int i) { return WordQuestion(kAntonyms, QStringLiteral("zıt anlamlısı"), grade, i); }},
};

}  // namespace

std::vector<TDemoQuestion> DemoQuestions() {
  std::vector<TDemoQuestion> questions;
  for (int grade : {9, 10, 11}) {
    // For example "9. SINIF", stored as UTF-8 and kept as plain text like the subject and topic
    // names.
    const std::string sinif = QStringLiteral("%1. SINIF").arg(grade).toStdString();
    for (const TTopic& topic : kTopics) {
      for (int i = 0; i < 5; ++i) {
        const TPlainQuestion q = topic.Make(grade, i);
        // Only the question and its four answers are converted to RTF; Answers[0], the right one,
        // goes into A.
        questions.push_back({sinif, topic.Ders, topic.Konu, Rtf(q.Soru), Rtf(q.Answers[0]), Rtf(q.Answers[1]),
                             Rtf(q.Answers[2]), Rtf(q.Answers[3])});
      }
    }
  }
  return questions;
}

}  // namespace velimora_setup
