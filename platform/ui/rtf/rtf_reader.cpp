/*
 * Parses RTF bytes in one pass into an RtfDocument. Read walks the input and keeps a stack of
 * GroupState: each '{' copies the parent's state and each '}' pops it, so formatting set inside a
 * group ends with that group. The group's destination decides whether characters become text, a
 * font-table entry, a colour-table entry or nothing. Bytes of 8-bit text wait in pendingBytes_
 * until something else arrives, when they are decoded by the current font's code page. The decoded
 * characters collect in pendingText_ until the format changes, when Resolve maps the raw font and
 * colour numbers through the tables and the text becomes a run of paragraph_.
 */
#include "platform/ui/rtf/rtf_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text/code_page_1254.h"
#include "platform/ui/rtf/rtf_code_page.h"

namespace platform {

namespace {

// Where a group's characters go; a new group starts in its parent's destination.
enum class Destination : uint8_t { Text, FontTable, ColorTable, Skip };

// Character formatting as the group state holds it: fonts and colours are still numbers
// of the font and colour tables.
struct RawCharFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  RtfVerticalAlign vertical = RtfVerticalAlign::Normal;
  // The \f number; it is looked up in fontTable_ only when the text is flushed.
  int font = 0;
  int sizeHalfPoints = 0;
  // Colour-table indices; 0, the automatic entry, resolves to no colour.
  int color = 0;
  int highlight = 0;
  bool operator==(const RawCharFormat&) const = default;
};

struct GroupState {
  Destination destination = Destination::Text;
  RawCharFormat format;
  RtfParagraphFormat paragraph;
  int unicodeSkip = 1;
};

struct FontEntry {
  std::u16string name;
  // -1 for charset and 0 for codePage mean that no \fcharset or \cpg was given.
  int charset = -1;
  int codePage = 0;
};

enum class Keyword : uint8_t {
  Ansi, AnsiCodePage, Pc, Pca, Mac, DefaultFont,
  FontTable, ColorTable, SkipDestination,
  Font, FontCharset, FontCodePage, Red, Green, Blue,
  Plain, Bold, Italic, Underline, UnderlineNone, Strike, FontSize, Color, Highlight,
  Super, Sub, NoSuperSub,
  Pard, AlignLeft, AlignCenter, AlignRight, AlignJustify,
  LeftIndent, RightIndent, FirstIndent, SpaceBefore, SpaceAfter,
  Par, Row, Line, Tab, Cell, Character, Unicode, UnicodeSkip, Bin,
};

struct KeywordInfo {
  Keyword keyword;
  char16_t character = 0;  // for Keyword::Character
};

// Built once, on first use; control words missing from the table are ignored.
const std::unordered_map<std::string_view, KeywordInfo>& Keywords() {
  static const std::unordered_map<std::string_view, KeywordInfo> table = [] {
    std::unordered_map<std::string_view, KeywordInfo> t;
    auto add = [&t](std::string_view word, Keyword k, char16_t c = 0) { t.emplace(word, KeywordInfo{k, c}); };
    add("ansi", Keyword::Ansi);
    add("ansicpg", Keyword::AnsiCodePage);
    add("pc", Keyword::Pc);
    add("pca", Keyword::Pca);
    add("mac", Keyword::Mac);
    add("deff", Keyword::DefaultFont);
    add("fonttbl", Keyword::FontTable);
    add("colortbl", Keyword::ColorTable);
    for (std::string_view d :
         {"stylesheet", "info", "pict", "objdata", "objclass", "objname", "fldinst", "header", "headerl",
          "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "annotation", "atnid",
          "atnauthor", "atndate", "atnref", "pntext", "listtext", "pn", "pntxta", "pntxtb", "xe", "tc",
          "template", "revtbl", "listtable", "listoverridetable", "filetbl", "private", "rxe", "txe",
          "bkmkstart", "bkmkend", "shp", "nonshppict", "shppict", "themedata", "colorschememapping",
          "latentstyles", "datastore", "xmlnstbl", "rsidtbl", "generator", "userprops", "docvar", "ftnsep",
          "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn", "pgdsctbl", "wgrffmtfilter", "fchars", "lchars",
          "mmathPr", "defchp", "defpap", "operator", "author", "title", "subject", "keywords", "comment",
          "doccomm"}) {
      // Groups opened by these words are dropped together with everything they hold.
      add(d, Keyword::SkipDestination);
    }
    add("f", Keyword::Font);
    add("fcharset", Keyword::FontCharset);
    add("cpg", Keyword::FontCodePage);
    add("red", Keyword::Red);
    add("green", Keyword::Green);
    add("blue", Keyword::Blue);
    add("plain", Keyword::Plain);
    add("b", Keyword::Bold);
    add("i", Keyword::Italic);
    for (std::string_view u : {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth",
                               "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",
                               "ulwave"}) {
      // Every underline style reads as the single underline that the model has.
      add(u, Keyword::Underline);
    }
    add("ulnone", Keyword::UnderlineNone);
    add("strike", Keyword::Strike);
    add("striked", Keyword::Strike);
    add("fs", Keyword::FontSize);
    add("cf", Keyword::Color);
    add("highlight", Keyword::Highlight);
    add("super", Keyword::Super);
    add("sub", Keyword::Sub);
    add("nosupersub", Keyword::NoSuperSub);
    add("pard", Keyword::Pard);
    add("ql", Keyword::AlignLeft);
    add("qc", Keyword::AlignCenter);
    add("qr", Keyword::AlignRight);
    add("qj", Keyword::AlignJustify);
    add("li", Keyword::LeftIndent);
    add("ri", Keyword::RightIndent);
    add("fi", Keyword::FirstIndent);
    add("sb", Keyword::SpaceBefore);
    add("sa", Keyword::SpaceAfter);
    add("par", Keyword::Par);
    // Section and page breaks read as paragraph ends; below, a cell reads as a tab and a row end
    // as a paragraph end.
    add("sect", Keyword::Par);
    add("page", Keyword::Par);
    add("row", Keyword::Row);
    add("nestrow", Keyword::Row);
    add("line", Keyword::Line);
    add("tab", Keyword::Tab);
    add("cell", Keyword::Cell);
    add("nestcell", Keyword::Cell);
    add("lquote", Keyword::Character, 0x2018);
    add("rquote", Keyword::Character, 0x2019);
    add("ldblquote", Keyword::Character, 0x201C);
    add("rdblquote", Keyword::Character, 0x201D);
    add("bullet", Keyword::Character, 0x2022);
    add("endash", Keyword::Character, 0x2013);
    add("emdash", Keyword::Character, 0x2014);
    add("enspace", Keyword::Character, 0x2002);
    add("emspace", Keyword::Character, 0x2003);
    add("qmspace", Keyword::Character, 0x2005);
    add("zwj", Keyword::Character, 0x200D);
    add("zwnj", Keyword::Character, 0x200C);
    add("ltrmark", Keyword::Character, 0x200E);
    add("rtlmark", Keyword::Character, 0x200F);
    add("u", Keyword::Unicode);
    add("uc", Keyword::UnicodeSkip);
    add("bin", Keyword::Bin);
    return t;
  }();
  return table;
}

// ASCII letters only: control words are made of them, and the first non-letter ends the word.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Twips and other measures are kept within what a page can hold.
int ClampMeasure(int value) { return std::clamp(value, -31680, 31680); }

class Reader {
 public:
  explicit Reader(std::string_view input) : in_(input) {}

  RtfDocument Read() {
    // done_ is set when the outermost group closes, so bytes after it are ignored.
    while (!done_ && pos_ < in_.size()) {
      const char c = in_[pos_++];
      if (overflowDepth_ > 0) {
        SkipOverflow(c);
        continue;
      }
      switch (c) {
        case '{':
          FlushBytes();
          OpenGroup();
          break;
        case '}':
          FlushBytes();
          CloseGroup();
          break;
        case '\\':
          ControlSequence();
          break;
        case '\r':
        case '\n':
          // Raw line breaks in the source are layout of the file, not text.
          break;
        default:
          // Characters before the first '{' have no group state and are dropped.
          if (!stack_.empty()) Character(static_cast<uint8_t>(c));
          break;
      }
    }
    // Finish also keeps the text of an input that ends with groups still open.
    Finish();
    return std::move(document_);
  }

 private:
  GroupState& State() { return stack_.back(); }

  // Inside groups nested too deeply everything is dropped; only the braces are counted.
  void SkipOverflow(char c) {
    // Counts nested braces from 1 down to 0; at 0, parsing resumes in the group that was at the
    // depth limit.
    if (c == '{') {
      ++overflowDepth_;
    } else if (c == '}') {
      --overflowDepth_;
    } else if (c == '\\' && pos_ < in_.size()) {
      // Skips the escaped character, so \{ and \} inside the dropped part do not change the count.
      ++pos_;
    }
  }

  void OpenGroup() {
    skipUnits_ = 0;
    if (stack_.size() >= static_cast<size_t>(kMaxRtfGroupDepth)) {
      // The opening brace itself counts as depth 1 of the dropped part.
      overflowDepth_ = 1;
      return;
    }
    stack_.push_back(stack_.empty() ? GroupState{} : stack_.back());
  }

  void CloseGroup() {
    skipUnits_ = 0;
    if (stack_.empty()) return;
    // A font entry written as its own group may close without a ';', so the entry is committed
    // here.
    if (State().destination == Destination::FontTable) CommitFont();
    if (stack_.size() == 1) {
      // Closing the outermost group ends the document. The last paragraph is finished before the
      // state is popped, because Finish reads State().
      Finish();
      done_ = true;
    }
    stack_.pop_back();
  }

  void ControlSequence() {
    // A backslash outside any group, or at the end of the input, is ignored.
    if (pos_ >= in_.size() || stack_.empty()) return;
    const char c = in_[pos_];
    if (!IsLetter(c)) {
      ++pos_;
      // \' does not flush, so consecutive escaped bytes reach the decoder together. A double-byte
      // character split over two escapes therefore decodes as one character.
      if (c != '\'') FlushBytes();
      Symbol(c);
      return;
    }
    char word[33];
    size_t length = 0;
    while (pos_ < in_.size() && IsLetter(in_[pos_])) {
      // Longer words are consumed but cut to 32 letters, which matches no keyword, so they are
      // ignored.
      if (length < 32) word[length++] = in_[pos_];
      ++pos_;
    }
    bool hasParameter = false;
    int64_t parameter = 0;
    bool negative = false;
    // A '-' counts as a sign only when a digit follows it.
    if (pos_ + 1 < in_.size() && in_[pos_] == '-' && IsDigit(in_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    while (pos_ < in_.size() && IsDigit(in_[pos_])) {
      hasParameter = true;
      // Digits past 10^10 are read but no longer added, so the int64_t cannot overflow. The clamp
      // below then brings \fs99999999999 to INT_MAX, and the FontSize case clamps that to 3276.
      if (parameter < 10'000'000'000) parameter = parameter * 10 + (in_[pos_] - '0');
      ++pos_;
    }
    // One space after a control word is its delimiter, not text.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    if (negative) parameter = -parameter;
    parameter = std::clamp<int64_t>(parameter, INT_MIN, INT_MAX);
    FlushBytes();
    Word(std::string_view(word, length), hasParameter, static_cast<int>(parameter));
  }

  void Symbol(char c) {
    if (c == '\'') {
      // Two hex digits make a byte; a broken escape is dropped.
      int value = -1;
      // A first hex digit is consumed even when the second is missing; the escape then yields no
      // byte.
      if (pos_ < in_.size() && HexValue(in_[pos_]) >= 0) {
        const int high = HexValue(in_[pos_++]);
        if (pos_ < in_.size() && HexValue(in_[pos_]) >= 0) value = high * 16 + HexValue(in_[pos_++]);
      }
      if (ConsumeFallbackUnit() || value < 0) return;
      AddByte(static_cast<uint8_t>(value));
      return;
    }
    if (c == '*') {
      // \* marks an ignorable destination; this reader drops every such group, whether it knows
      // the word or not.
      State().destination = Destination::Skip;
      return;
    }
    if (c == '{' || c == '}' || c == '\\') {
      // An escaped brace or backslash is a character of the text, a glyph in a symbol font.
      Character(static_cast<uint8_t>(c));
      return;
    }
    if (ConsumeFallbackUnit()) return;
    switch (c) {
      case '\r':
      case '\n':
        // A backslash before a raw line break ends the paragraph, as \par does.
        EndParagraph(false);
        break;
      case '~':
        EmitChar(0x00A0);
        break;
      case '-':
        EmitChar(0x00AD);
        break;
      case '_':
        EmitChar(0x2011);
        break;
      default:
        break;
    }
  }

  // A character, byte or control word standing in for the \uN before it is dropped.
  bool ConsumeFallbackUnit() {
    if (skipUnits_ <= 0) return false;
    --skipUnits_;
    return true;
  }

  void SkipBinary(int count) {
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    // Skips the \binN data but never past the end of the input; a negative count skips nothing.
    pos_ += std::min(n, in_.size() - pos_);
  }

  void Word(std::string_view word, bool hasParameter, int parameter) {
    const auto found = Keywords().find(word);
    const bool isBin = found != Keywords().end() && found->second.keyword == Keyword::Bin;
    if (isBin) {
      // \bin data is raw bytes and must be skipped even when the \bin word is itself a fallback
      // unit.
      ConsumeFallbackUnit();
      SkipBinary(parameter);
      return;
    }
    // Unknown words and words inside dropped groups also use up a fallback unit, because this
    // check comes first.
    if (ConsumeFallbackUnit()) return;
    if (found == Keywords().end() || State().destination == Destination::Skip) return;
    GroupState& state = State();
    RawCharFormat& format = state.format;
    RtfParagraphFormat& paragraph = state.paragraph;
    // A toggle is on with no parameter or a non-zero one: \b turns it on and \b0 turns it off.
    const bool on = !hasParameter || parameter != 0;
    switch (found->second.keyword) {
      case Keyword::Ansi: ansiCodePage_ = 1252; break;
      case Keyword::AnsiCodePage: if (hasParameter && parameter > 0) ansiCodePage_ = parameter; break;
      case Keyword::Pc: ansiCodePage_ = 437; break;
      case Keyword::Pca: ansiCodePage_ = 850; break;
      case Keyword::Mac: ansiCodePage_ = 10000; break;
      case Keyword::DefaultFont:
        defaultFont_ = parameter;
        // \deff also sets the current font, so text before any \f uses the default font.
        format.font = parameter;
        break;
      case Keyword::FontTable: state.destination = Destination::FontTable; break;
      case Keyword::ColorTable:
        state.destination = Destination::ColorTable;
        // A second colour table replaces the first.
        colors_.clear();
        ResetColor();
        break;
      case Keyword::SkipDestination: state.destination = Destination::Skip; break;
      case Keyword::Font:
        if (state.destination == Destination::FontTable) {
          // In the font table each \f starts a new entry and ends the previous one, even if that
          // entry had no ';'.
          CommitFont();
          entryNumber_ = parameter;
        } else {
          format.font = parameter;
        }
        break;
      case Keyword::FontCharset:
        if (state.destination == Destination::FontTable) entryCharset_ = parameter;
        break;
      case Keyword::FontCodePage:
        if (state.destination == Destination::FontTable) entryCodePage_ = parameter;
        break;
      case Keyword::Red: SetColorPart(red_, parameter); break;
      case Keyword::Green: SetColorPart(green_, parameter); break;
      case Keyword::Blue: SetColorPart(blue_, parameter); break;
      case Keyword::Plain:
        format = RawCharFormat{};
        // \plain resets to the default font, not to font 0.
        format.font = defaultFont_;
        break;
      case Keyword::Bold: format.bold = on; break;
      case Keyword::Italic: format.italic = on; break;
      case Keyword::Underline: format.underline = on; break;
      case Keyword::UnderlineNone: format.underline = false; break;
      case Keyword::Strike: format.strike = on; break;
      case Keyword::FontSize:
        // \fs without a number means the default size.
        format.sizeHalfPoints = hasParameter ? std::clamp(parameter, 0, kMaxFontHalfPoints) : 0;
        break;
      case Keyword::Color: format.color = std::max(parameter, 0); break;
      case Keyword::Highlight: format.highlight = std::max(parameter, 0); break;
      case Keyword::Super: format.vertical = on ? RtfVerticalAlign::Superscript : RtfVerticalAlign::Normal; break;
      case Keyword::Sub: format.vertical = on ? RtfVerticalAlign::Subscript : RtfVerticalAlign::Normal; break;
      case Keyword::NoSuperSub: format.vertical = RtfVerticalAlign::Normal; break;
      case Keyword::Pard: paragraph = RtfParagraphFormat{}; break;
      case Keyword::AlignLeft: paragraph.alignment = RtfAlignment::Left; break;
      case Keyword::AlignCenter: paragraph.alignment = RtfAlignment::Center; break;
      case Keyword::AlignRight: paragraph.alignment = RtfAlignment::Right; break;
      case Keyword::AlignJustify: paragraph.alignment = RtfAlignment::Justify; break;
      case Keyword::LeftIndent: paragraph.leftIndent = ClampMeasure(parameter); break;
      case Keyword::RightIndent: paragraph.rightIndent = ClampMeasure(parameter); break;
      case Keyword::FirstIndent: paragraph.firstIndent = ClampMeasure(parameter); break;
      case Keyword::SpaceBefore: paragraph.spaceBefore = ClampMeasure(parameter); break;
      case Keyword::SpaceAfter: paragraph.spaceAfter = ClampMeasure(parameter); break;
      case Keyword::Par: EndParagraph(false); break;
      case Keyword::Row: EndParagraph(true); break;
      case Keyword::Line: EmitChar(kLineSeparator); break;
      case Keyword::Tab:
      case Keyword::Cell: EmitChar(u'\t'); break;
      case Keyword::Character: EmitChar(found->second.character); break;
      case Keyword::Unicode: {
        int value = parameter % 65536;
        if (value < 0) value += 65536;
        EmitChar(static_cast<char16_t>(value));
        skipUnits_ = state.unicodeSkip;
        break;
      }
      case Keyword::UnicodeSkip: state.unicodeSkip = std::clamp(parameter, 0, 16); break;
      case Keyword::Bin: break;
    }
  }

  void Character(uint8_t c) {
    // A symbol font's printable 7-bit bytes are glyph numbers too, decoded as its other bytes.
    const bool glyph = c >= 0x20 && c < 0x80 && State().destination == Destination::Text &&
                       CurrentCodePage() == kSymbolCodePage;
    // Pending bytes are decoded before a 7-bit character, so the two stay in order.
    if (c < 0x80 && !glyph) FlushBytes();
    if (ConsumeFallbackUnit()) return;
    switch (State().destination) {
      case Destination::Skip:
        return;
      case Destination::ColorTable:
        if (c == ';') {
          // A ';' ends a colour entry. An entry with no \red, \green or \blue, such as the leading
          // one, is automatic (nullopt).
          colors_.push_back(colorSet_ ? std::optional<RtfColor>(RtfColor{static_cast<uint8_t>(red_),
                                                                         static_cast<uint8_t>(green_),
                                                                         static_cast<uint8_t>(blue_)})
                                      : std::nullopt);
          ResetColor();
        }
        return;
      case Destination::FontTable:
        if (c == ';') {
          CommitFont();
          return;
        }
        // Other name characters fall through to EmitChar, which appends them to entryName_.
        break;
      case Destination::Text:
        if (c == '\t') {
          // A raw tab byte is kept as a tab; other bytes below 0x20 are dropped further down.
          EmitChar(u'\t');
          return;
        }
        break;
    }
    // Bytes from 0x80 upward and symbol glyphs go to the decoder; printable ASCII is emitted as it
    // is.
    if (c >= 0x80 || glyph) {
      AddByte(c);
    } else if (c >= 0x20) {
      EmitChar(c);
    }
  }

  void AddByte(uint8_t byte) {
    const int codePage = CurrentCodePage();
    // A change of code page flushes, so each batch decodes under a single code page.
    if (!pendingBytes_.empty() && codePage != pendingCodePage_) FlushBytes();
    pendingCodePage_ = codePage;
    pendingBytes_.push_back(static_cast<char>(byte));
  }

  void FlushBytes() {
    if (pendingBytes_.empty()) return;
    decoded_.clear();
    decoder_.Append(pendingCodePage_, pendingBytes_, decoded_);
    pendingBytes_.clear();
    // Decoded characters go through EmitChar, so a decoded line end ends the paragraph.
    for (char16_t c : decoded_) EmitChar(c);
  }

  int CurrentCodePage() const {
    const GroupState& state = stack_.back();
    if (state.destination == Destination::FontTable) {
      // A font's name is text even in a symbol font: it reads in the document's code page.
      const int codePage = entryCodePage_ > 0 ? entryCodePage_ : CodePageOfCharset(entryCharset_, ansiCodePage_);
      return codePage == kSymbolCodePage ? ansiCodePage_ : codePage;
    }
    const auto font = fontTable_.find(state.format.font);
    // Text in a font missing from the table, including one defined later in the input, decodes in
    // the ANSI code page.
    if (font == fontTable_.end()) return ansiCodePage_;
    // An explicit \cpg wins over the charset.
    if (font->second.codePage > 0) return font->second.codePage;
    return CodePageOfCharset(font->second.charset, ansiCodePage_);
  }

  // A line or paragraph end given as a character (\uN or a byte) ends the paragraph as
  // \par would, and a lone CR is dropped, so that no paragraph break hides inside a run.
  void EmitChar(char16_t c) {
    switch (State().destination) {
      case Destination::Text:
        if (c == u'\n' || c == 0x2029) {
          EndParagraph(false);
        } else if (c != u'\r') {
          EmitText(c);
        }
        break;
      case Destination::FontTable:
        entryName_.push_back(c);
        break;
      default:
        break;
    }
  }

  void EmitText(char16_t c) {
    const RawCharFormat& format = State().format;
    // A format change closes the pending run before the new character joins.
    if (!(format == pendingFormat_)) {
      FlushText();
      pendingFormat_ = format;
    }
    // A high surrogate is held until the next unit arrives. A second high surrogate takes its
    // place, and the first one becomes U+FFFD.
    if (IsHighSurrogate(c)) {
      if (highSurrogate_ != 0) pendingText_.push_back(0xFFFD);
      highSurrogate_ = c;
      return;
    }
    if (IsLowSurrogate(c)) {
      // A low surrogate with no held high surrogate becomes U+FFFD.
      if (highSurrogate_ != 0) {
        pendingText_.push_back(highSurrogate_);
        pendingText_.push_back(c);
      } else {
        pendingText_.push_back(0xFFFD);
      }
      highSurrogate_ = 0;
      return;
    }
    // Any other unit after a held high surrogate turns that surrogate into U+FFFD.
    if (highSurrogate_ != 0) {
      pendingText_.push_back(0xFFFD);
      highSurrogate_ = 0;
    }
    // The two frame marks of a text document are not text.
    if (c == 0xFDD0 || c == 0xFDD1) c = 0xFFFD;
    pendingText_.push_back(c);
  }

  void FlushText() {
    // A high surrogate still held at the end of a run has no partner and becomes U+FFFD.
    if (highSurrogate_ != 0) {
      pendingText_.push_back(0xFFFD);
      highSurrogate_ = 0;
    }
    if (pendingText_.empty()) return;
    paragraph_.Append(pendingText_, Resolve(pendingFormat_));
    pendingText_.clear();
  }

  RtfCharFormat Resolve(const RawCharFormat& raw) {
    RtfCharFormat format;
    format.bold = raw.bold;
    format.italic = raw.italic;
    format.underline = raw.underline;
    format.strike = raw.strike;
    format.vertical = raw.vertical;
    format.sizeHalfPoints = raw.sizeHalfPoints;
    // Fonts and colours are resolved when the run is flushed, against the tables as they have been
    // read up to that point.
    format.font = ModelFont(raw.font);
    format.color = TableColor(raw.color);
    format.highlight = TableColor(raw.highlight);
    return format;
  }

  int ModelFont(int number) {
    const auto entry = fontTable_.find(number);
    // A number missing from the font table means the default font (-1).
    if (entry == fontTable_.end()) return -1;
    const auto known = modelFonts_.find(number);
    if (known != modelFonts_.end()) return known->second;
    // Document fonts are added in order of first use, so unused table entries are left out; if the
    // first text is in \f3, font 3 becomes index 0.
    const int index = static_cast<int>(document_.fonts.size());
    // A missing charset is stored as 1, the default charset.
    document_.fonts.push_back(RtfFont{entry->second.name, entry->second.charset < 0 ? 1 : entry->second.charset});
    modelFonts_.emplace(number, index);
    return index;
  }

  std::optional<RtfColor> TableColor(int number) const {
    // Index 0 and numbers past the end of the table resolve to automatic (nullopt).
    if (number <= 0 || static_cast<size_t>(number) >= colors_.size()) return std::nullopt;
    return colors_[static_cast<size_t>(number)];
  }

  void EndParagraph(bool tableRow) {
    // Paragraph marks inside the font table, the colour table or dropped groups are ignored.
    if (State().destination != Destination::Text) return;
    FlushText();
    // A row "a\tb\t" ends as the paragraph "a\tb": the tab of its last \cell is removed, and the
    // run too if that leaves it empty.
    if (tableRow && !paragraph_.runs.empty() && !paragraph_.runs.back().text.empty() &&
        paragraph_.runs.back().text.back() == u'\t') {
      // Cells are separated by a tab; the last cell of a row needs none.
      paragraph_.runs.back().text.pop_back();
      if (paragraph_.runs.back().text.empty()) paragraph_.runs.pop_back();
    }
    // The paragraph takes the paragraph format in force at its mark, not at its start.
    paragraph_.format = State().paragraph;
    document_.paragraphs.push_back(std::move(paragraph_));
    paragraph_ = RtfParagraph{};
  }

  void CommitFont() {
    // If nothing has been collected since the last commit, as when a group closes after its ';',
    // no entry is added.
    if (entryName_.empty() && entryCharset_ < 0 && entryCodePage_ <= 0) return;
    const size_t first = entryName_.find_first_not_of(u' ');
    const size_t last = entryName_.find_last_not_of(u' ');
    FontEntry entry;
    // Surrounding spaces are trimmed, and a name made only of spaces is left empty.
    if (first != std::u16string::npos) entry.name = entryName_.substr(first, last - first + 1);
    entry.charset = entryCharset_;
    entry.codePage = entryCodePage_;
    // A repeated font number replaces the earlier entry.
    fontTable_[entryNumber_] = std::move(entry);
    entryName_.clear();
    // entryNumber_ is kept, so a later entry without its own \f reuses it.
    entryCharset_ = -1;
    entryCodePage_ = 0;
  }

  void ResetColor() {
    red_ = green_ = blue_ = 0;
    colorSet_ = false;
  }
  void SetColorPart(int& part, int value) {
    // \red, \green and \blue outside the colour table are ignored.
    if (State().destination != Destination::ColorTable) return;
    part = std::clamp(value, 0, 255);
    colorSet_ = true;
  }

  void Finish() {
    FlushBytes();
    FlushText();
    if (!stack_.empty()) paragraph_.format = State().paragraph;
    // A paragraph without a final mark is kept only if it has text, so a document ending in \par
    // adds no empty paragraph.
    if (!paragraph_.runs.empty()) document_.paragraphs.push_back(std::move(paragraph_));
    paragraph_ = RtfParagraph{};
  }

  std::string_view in_;
  size_t pos_ = 0;
  bool done_ = false;
  std::vector<GroupState> stack_;
  int overflowDepth_ = 0;

  // 1252 until \ansicpg, \pc, \pca or \mac sets another code page.
  int ansiCodePage_ = 1252;
  int defaultFont_ = 0;
  std::map<int, FontEntry> fontTable_;
  // Maps \f numbers to indices in document_.fonts.
  std::map<int, int> modelFonts_;
  int entryNumber_ = 0;
  int entryCharset_ = -1;
  int entryCodePage_ = 0;
  std::u16string entryName_;

  std::vector<std::optional<RtfColor>> colors_;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool colorSet_ = false;

  CodePageDecoder decoder_;
  std::string pendingBytes_;
  // The code page of pendingBytes_, set by AddByte.
  int pendingCodePage_ = 1254;
  std::u16string decoded_;

  int skipUnits_ = 0;
  char16_t highSurrogate_ = 0;
  // The format of pendingText_, compared by value with the group's format on each character.
  RawCharFormat pendingFormat_;
  std::u16string pendingText_;
  RtfParagraph paragraph_;
  RtfDocument document_;
};

}  // namespace

RtfDocument ReadRtf(std::string_view rtf) { return Reader(rtf).Read(); }

// Only the first five bytes are checked, so input shorter than five bytes is never RTF.
bool IsRtf(std::string_view bytes) { return bytes.substr(0, 5) == "{\\rtf"; }

RtfDocument ReadRichText(std::string_view bytes) {
  if (IsRtf(bytes)) return ReadRtf(bytes);
  // Anything else is plain text in code page 1254, split into paragraphs at its line ends.
  return DocumentFromPlainText(Cp1254ToUtf16(bytes));
}

}  // namespace platform
