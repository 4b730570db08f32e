// A deterministic corpus of Turkish multiple-choice questions as the question editor's rich
// edits store them: one RTF document per question and per answer choice, code page 1254
// with \'xx escapes for the Turkish letters, paragraphs, and some bold and underlined
// words.
//
// The text is generated sentence by sentence from a few hundred stems with Turkish
// suffixes (vowel harmony, buffer consonants, hardened d), so that words vary as in real
// text instead of repeating a small fixed vocabulary; question stems and answer layouts
// repeat as they do in a question bank.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/code_page_1254.h"

namespace korvel::bench {

// UTF-8 Turkish text to RTF: the text in code page 1254, its bytes above 127 as \'xx.
inline std::string RtfEscape(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : platform::Utf8ToCp1254(utf8)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      out += "\\'";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
      continue;
    }
    if (c == '\\' || c == '{' || c == '}') out += '\\';
    out += c;
  }
  return out;
}

// Turkish suffixes by vowel harmony. Patterns: A = a/e, I = ı/i/u/ü, D = d/t (t after a
// voiceless consonant), a letter in parentheses only after a vowel ("(y)A": okula, eve).
class Suffixer {
 public:
  static std::string Add(const std::string& stem, std::string_view pattern) {
    std::string_view last = LastVowel(stem);
    bool back = last == "a" || last == "ı" || last == "o" || last == "u";
    bool round = last == "o" || last == "u" || last == "ö" || last == "ü";
    bool endsInVowel = EndsWithVowel(stem);
    bool voiceless = EndsWithAny(stem, {"f", "s", "t", "k", "ç", "ş", "h", "p"});
    std::string out = stem;
    for (size_t i = 0; i < pattern.size(); ++i) {
      char c = pattern[i];
      if (c == '(') {
        if (endsInVowel) out += pattern[i + 1];
        i += 2;
        continue;
      }
      switch (c) {
        case 'A': out += back ? "a" : "e"; break;
        case 'I': out += back ? (round ? "u" : "ı") : (round ? "ü" : "i"); break;
        case 'D': out += voiceless ? "t" : "d"; break;
        default: out += c;
      }
      // Later letters of the suffix follow its own vowels.
      if (c == 'A' || c == 'I') {
        endsInVowel = true;
        voiceless = false;
      } else if (c != '(') {
        endsInVowel = false;
        voiceless = c == 'k' || c == 't' || c == 's' || c == 'p';
      }
    }
    return out;
  }

 private:
  static constexpr std::string_view kVowels[] = {"a", "e", "ı", "i", "o", "ö", "u", "ü"};

  static bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  }
  static bool EndsWithAny(const std::string& s, std::initializer_list<std::string_view> tails) {
    for (std::string_view t : tails)
      if (EndsWith(s, t)) return true;
    return false;
  }
  static bool EndsWithVowel(const std::string& s) {
    for (std::string_view v : kVowels)
      if (EndsWith(s, v)) return true;
    return false;
  }
  static std::string_view LastVowel(const std::string& s) {
    for (size_t end = s.size(); end > 0; --end) {
      for (std::string_view v : kVowels)
        if (end >= v.size() && std::string_view(s).substr(end - v.size(), v.size()) == v) return v;
    }
    return "e";
  }
};

class QuestionCorpus {
 public:
  explicit QuestionCorpus(uint32_t seed = 1071) : random_(seed) {}

  // RTF documents (a question, then its four choices) until their total reaches `bytes`,
  // cut to exactly `bytes`.
  std::string Generate(size_t bytes) {
    std::string out;
    for (const std::string& d : Documents(bytes)) out += d;
    out.resize(bytes);
    return out;
  }

  // The same documents one by one, as the editor stores them (one value each), until
  // their total reaches `bytes`; the last one is whole.
  std::vector<std::string> Documents(size_t bytes) {
    std::vector<std::string> documents;
    size_t total = 0;
    while (total < bytes) {
      std::string choices[4];
      documents.push_back(Document(Question(choices)));
      for (const std::string& c : choices) documents.push_back(Document(c));
      for (size_t i = documents.size() - 5; i < documents.size(); ++i) total += documents[i].size();
    }
    return documents;
  }

 private:
  static constexpr std::string_view kNouns[] = {
      "öğrenci", "öğretmen", "okul", "sınıf", "kitap", "defter", "kalem", "masa", "pencere", "kapı", "ev",
      "bahçe", "ağaç", "çiçek", "yaprak", "orman", "dağ", "deniz", "göl", "ırmak", "köprü", "yol", "şehir",
      "köy", "ülke", "dünya", "güneş", "ay", "yıldız", "bulut", "yağmur", "kar", "rüzgâr", "toprak", "taş",
      "su", "hava", "ateş", "ışık", "ses", "renk", "resim", "şarkı", "şiir", "hikâye", "masal", "mektup",
      "gazete", "harita", "saat", "gün", "hafta", "ay", "yıl", "mevsim", "sabah", "akşam", "gece", "aile",
      "anne", "baba", "kardeş", "dede", "nine", "arkadaş", "komşu", "doktor", "çiftçi", "balıkçı", "asker",
      "hayvan", "kuş", "kedi", "köpek", "at", "inek", "koyun", "arı", "balık", "kelebek", "karınca", "bitki",
      "tohum", "meyve", "elma", "ekmek", "süt", "bal", "peynir", "çay", "sofra", "pazar", "dükkân", "para",
      "sayı", "toplam", "fark", "çarpım", "bölüm", "kesir", "ondalık", "üçgen", "kare", "daire", "açı",
      "kenar", "uzunluk", "ağırlık", "hacim", "madde", "enerji", "kuvvet", "hareket", "hız", "sıcaklık",
      "mıknatıs", "elektrik", "pil", "ampul", "devre", "hücre", "kemik", "kas", "kalp", "akciğer", "besin",
      "vitamin", "sağlık", "spor", "oyun", "top", "bayram", "tören", "bayrak", "tarih", "savaş", "barış",
      "meclis", "millet", "devlet", "halk", "kanun", "hak", "görev", "sorumluluk", "cümle", "sözcük",
      "hece", "ünlü", "ünsüz", "paragraf", "başlık", "konu", "düşünce", "anlam", "soru", "cevap",
  };
  static constexpr std::string_view kVerbs[] = {
      "oku", "yaz", "gel", "git", "gör", "bak", "dinle", "anlat", "sor", "bil", "öğren", "düşün", "sev",
      "iste", "yap", "ver", "al", "koş", "yürü", "otur", "kalk", "uyu", "uyan", "ye", "iç", "çiz", "boya",
      "say", "topla", "çıkar", "böl", "ölç", "hesapla", "karşılaştır", "incele", "araştır", "bul", "sakla",
      "aç", "kapa", "taşı", "kır", "onar", "temizle", "yıka", "pişir", "ek", "sula", "topla", "kazan",
      "kaybet", "başla", "bitir", "dur", "bekle", "çalış", "dinlen", "gül", "ağla", "yardım et", "ziyaret et",
  };
  static constexpr std::string_view kAdjectives[] = {
      "büyük", "küçük", "uzun", "kısa", "yeni", "eski", "güzel", "çirkin", "sıcak", "soğuk", "hızlı",
      "yavaş", "kolay", "zor", "doğru", "yanlış", "önemli", "gerekli", "temiz", "kirli", "ağır", "hafif",
      "derin", "sığ", "geniş", "dar", "yüksek", "alçak", "tatlı", "acı", "mutlu", "üzgün", "çalışkan",
      "tembel", "dikkatli", "meraklı", "sessiz", "kalabalık", "yeşil", "mavi", "kırmızı", "sarı", "beyaz",
  };
  static constexpr std::string_view kAdverbs[] = {
      "bugün", "dün", "yarın", "sabahleyin", "akşamüstü", "her gün", "sık sık", "bazen", "hemen",
      "yavaş yavaş", "dikkatlice", "birlikte", "yine", "ilk kez", "geçen yıl", "bu hafta", "okuldan sonra",
  };
  static constexpr std::string_view kNames[] = {
      "Ali", "Ayşe", "Mehmet", "Zeynep", "Elif", "Murat", "Gökhan", "Çağla", "İbrahim", "Gülşen", "Öykü",
      "Ümit", "Şule", "Barış", "Deniz", "Emre", "Fatma", "Hasan", "Kerem", "Leyla", "Nazlı", "Orhan",
  };
  // Case, number and person endings, most common first.
  static constexpr std::string_view kNounEndings[] = {
      "", "", "(y)I", "(y)A", "DA", "DAn", "lAr", "lArI", "(n)In", "lArDA", "(s)I", "(s)InDA", "(y)lA",
  };
  static constexpr std::string_view kVerbEndings[] = {
      "DI", "DI", "Iyor", "Ir", "mIş", "(y)AcAk", "DIlAr", "Iyorlar", "mAlI", "DIk", "(y)AbilIr",
  };
  static constexpr std::string_view kStems[] = {
      "Aşağıdakilerden hangisi", "Buna göre aşağıdakilerden hangisi", "Bu metne göre aşağıdakilerden hangisi",
      "Yukarıdaki bilgilere göre aşağıdakilerden hangisi", "Parçada anlatılmak istenen aşağıdakilerden hangisidir?",
      "Bu paragrafın konusu aşağıdakilerden hangisidir?", "Aşağıdaki cümlelerin hangisinde",
  };
  static constexpr std::string_view kEndings[] = {
      "doğrudur?", "yanlıştır?", "söylenemez?", "kesinlikle çıkarılabilir?", "bir yazım yanlışı vardır?",
  };

  uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
  template <size_t N>
  std::string Any(const std::string_view (&words)[N]) {
    return std::string(words[Pick(N)]);
  }

  std::string Noun() { return Suffixer::Add(Any(kNouns), Any(kNounEndings)); }
  std::string Verb() { return Suffixer::Add(Any(kVerbs), Any(kVerbEndings)); }

  // One sentence in UTF-8: adverb, subject, objects with their cases, verb last.
  std::string Sentence() {
    std::string s;
    if (Pick(3) == 0) s += Any(kAdverbs) + " ";
    s += Pick(3) == 0 ? Any(kNames) : Any(kNouns);
    uint32_t parts = 1 + Pick(3);
    for (uint32_t i = 0; i < parts; ++i) {
      s += ' ';
      if (Pick(3) == 0) s += Any(kAdjectives) + " ";
      s += Noun();
    }
    s += ' ' + Verb() + '.';
    if (s[0] == 'i') s.replace(0, 1, "İ");  // Turkish capital dotted I
    else if (s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
  }

  // A sentence in RTF with a word made bold or underlined now and then.
  std::string RtfSentence() {
    std::string s = RtfEscape(Sentence());
    if (Pick(5) == 0) {
      size_t space = s.find(' ', s.size() / 2);
      size_t end = space == std::string::npos ? std::string::npos : s.find(' ', space + 1);
      if (end != std::string::npos) {
        bool bold = Pick(2) == 0;
        s.insert(end, bold ? "\\b0" : "\\ulnone");
        s.insert(space + 1, bold ? "\\b " : "\\ul ");
      }
    }
    return s;
  }

  std::string Question(std::string (&choices)[4]) {
    std::string q;
    if (Pick(5) == 0) {  // arithmetic
      q = std::to_string(Pick(100)) + " + " + std::to_string(Pick(50)) + " x " + std::to_string(Pick(10)) +
          RtfEscape(" işleminin sonucu kaçtır?");
      for (auto& c : choices) c = std::to_string(Pick(1000));
      return q;
    }
    uint32_t sentences = Pick(3) == 0 ? 3 + Pick(5) : Pick(2);
    for (uint32_t i = 0; i < sentences; ++i) q += RtfSentence() + (i % 3 == 2 ? "\\par\r\n" : " ");
    if (sentences > 0) q += "\\par\r\n";
    std::string stem = Any(kStems);
    q += RtfEscape(stem);
    if (stem.back() != '?') q += ' ' + RtfEscape(Any(kEndings));
    for (auto& c : choices) c = Pick(4) == 0 ? RtfEscape(Noun()) : RtfSentence();
    return q;
  }

  static std::string Document(const std::string& body) {
    return "{\\rtf1\\ansi\\ansicpg1254\\deff0{\\fonttbl{\\f0\\fnil\\fcharset162 Tahoma;}}\r\n"
           "\\viewkind4\\uc1\\pard\\lang1055\\f0\\fs20 " +
           body + "\\par\r\n}\r\n";
  }

  std::mt19937 random_;
};

}  // namespace korvel::bench
