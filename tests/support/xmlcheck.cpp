// The strict XML well-formedness check of the tests.
#include "support/xmlcheck.h"

#include <cstdint>

#include "util/encoding.h"

namespace zumelto::test {

namespace {

// Checks a document in two passes: first its characters from end to end, then its markup by
// recursive descent. The second pass keeps one cursor, i_, which the parsing methods move past
// what they accept, while the first problem and the flat element list gather in out_. A method
// that fails gives false and its callers pass that up at once, so the elements whose start tags
// were complete by then stay in the result.
bool Allowed(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Names are ASCII here: a byte of a longer UTF-8 sequence neither starts nor continues one.
bool NameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}
bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Goes through UTF-16 because ToUtf8 takes that. U+1F600 less 0x10000 is 0xF600: its upper bits,
// 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00. c must have passed Allowed, as a lone
// surrogate would come out of ToUtf8 as U+FFFD.
void AppendUtf8(char32_t c, std::string& out) {
  std::u16string units;
  if (c >= 0x10000) {
    units += char16_t(0xD800 + ((c - 0x10000) >> 10));
    units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    units += char16_t(c);
  }
  out += ToUtf8(units);
}

class Reader {
 public:
  explicit Reader(std::string_view doc) : d_(doc) {}

  XmlDocument Read() {
    // Has to come first: in valid UTF-8 the bytes of a multi-byte character are all 0x80 or above,
    // so the code below can look for markup byte by byte.
    if (!CheckCharacters()) return std::move(out_);
    if (d_.starts_with("<?xml ")) {
      const size_t end = d_.find("?>");
      if (end == std::string_view::npos) {
        Fail("unterminated XML declaration");
        return std::move(out_);
      }
      i_ = end + 2;
    }
    bool root = false;
    while (i_ < d_.size()) {
      if (Space(d_[i_])) {
        ++i_;
      } else if (At("<!--")) {
        if (!Comment()) break;
      } else if (At("<?")) {
        if (!Instruction()) break;
      } else if (At("<!")) {
        Fail("a document type or CDATA section");
        break;
      } else if (d_[i_] == '<' && !root) {
        root = true;
        if (!Element()) break;
      } else {
        // A second element lands here too, because root is already true; so does a byte order
        // mark, which is an allowed character but no white space.
        Fail(root ? "content after the root element" : "content before the root element");
        break;
      }
    }
    if (out_.Problem.empty() && !root) Fail("no root element");
    return std::move(out_);
  }

 private:
  // Notes the first problem; false, to be returned.
  bool Fail(const std::string& what) {
    // The position is wherever i_ stands, counted from 0, so a method that finds the problem
    // further on moves i_ there first.
    if (out_.Problem.empty()) out_.Problem = what + " at byte " + std::to_string(i_);
    return false;
  }
  bool At(std::string_view s) const { return d_.substr(i_).starts_with(s); }

  bool CheckCharacters() {
    for (size_t k = 0; k < d_.size();) {
      const Utf8Sequence seq = DecodeUtf8Sequence(d_.substr(k));
      if (!seq.valid || !Allowed(seq.codePoint)) {
        i_ = k;
        return Fail(seq.valid ? "a character XML does not allow" : "not UTF-8");
      }
      k += seq.length;
    }
    return true;
  }

  bool Comment() {
    // The search starts after the four opening characters, so their dashes cannot also close the
    // comment. The first "--" found must belong to the end mark, which refuses a comment ending in
    // three dashes.
    const size_t end = d_.find("--", i_ + 4);
    if (end == std::string_view::npos) return Fail("unterminated comment");
    if (d_.substr(end, 3) != "-->") {
      i_ = end;
      return Fail("\"--\" inside a comment");
    }
    i_ = end + 3;
    return true;
  }

  bool Instruction() {
    const size_t end = d_.find("?>", i_ + 2);
    if (end == std::string_view::npos) return Fail("unterminated processing instruction");
    i_ = end + 2;
    return true;
  }

  bool Name(std::string& name) {
    if (i_ >= d_.size() || !NameStart(d_[i_])) return Fail("a name expected");
    const size_t start = i_;
    while (i_ < d_.size() && NameChar(d_[i_])) ++i_;
    name = std::string(d_.substr(start, i_ - start));
    return true;
  }

  // A reference after "&", resolved into out.
  bool Reference(std::string& out) {
    const size_t end = d_.find(';', i_);
    // i_ is at the "&", so at most 11 characters may stand before the ";". A later ";" is taken to
    // have nothing to do with this "&".
    if (end == std::string_view::npos || end - i_ > 12) return Fail("\"&\" not in a reference");
    const std::string_view ref = d_.substr(i_ + 1, end - i_ - 1);
    static const std::map<std::string_view, char> kEntities = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    if (const auto it = kEntities.find(ref); it != kEntities.end()) {
      out += it->second;
    } else if (ref.size() >= 2 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) return Fail("an empty character reference");
      uint32_t c = 0;
      for (char ch : digits) {
        int v = ch >= '0' && ch <= '9' ? ch - '0' : -1;
        if (hex && ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
        if (hex && ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
        // c is tested before it grows, so it stays below 0x1100000 and cannot overflow.
        // "&#x110000;" gets through the loop and is then refused by Allowed.
        if (v < 0 || c > 0x10FFFF) return Fail("a bad character reference");
        c = c * (hex ? 16 : 10) + uint32_t(v);
      }
      if (!Allowed(c)) return Fail("a reference to a character XML does not allow");
      AppendUtf8(c, out);
    } else {
      return Fail("an unknown entity &" + std::string(ref) + ";");
    }
    i_ = end + 1;
    return true;
  }

  bool AttributeValue(std::string& value) {
    if (i_ >= d_.size() || (d_[i_] != '"' && d_[i_] != '\'')) return Fail("an unquoted value");
    const char quote = d_[i_++];
    while (i_ < d_.size() && d_[i_] != quote) {
      if (d_[i_] == '<') return Fail("\"<\" in a value");
      if (d_[i_] == '&') {
        // What a reference gives skips the white space rule below: "&#10;" leaves a line feed in
        // the value, a bare line feed becomes a space.
        if (!Reference(value)) return false;
        continue;
      }
      // A parser makes spaces of white space in a value.
      value += d_[i_] == '\t' || d_[i_] == '\n' || d_[i_] == '\r' ? ' ' : d_[i_];
      ++i_;
    }
    if (i_ >= d_.size()) return Fail("an unterminated value");
    ++i_;
    return true;
  }

  // An element from its "<", with everything in it.
  bool Element() {
    // e joins the list once its start tag is complete, and nothing is added before that, so this
    // index will be its own. Later code goes through the index, not a reference, because adding
    // children can move the vector's elements.
    const size_t index = out_.Elements.size();
    XmlElement e;
    e.Parent = stack_.empty() ? index : stack_.back();
    e.Depth = stack_.size();
    ++i_;
    if (!Name(e.Name)) return false;
    for (;;) {
      const size_t before = i_;
      while (i_ < d_.size() && Space(d_[i_])) ++i_;
      if (i_ >= d_.size()) return Fail("an unterminated tag");
      if (At("/>")) {
        i_ += 2;
        out_.Elements.push_back(std::move(e));
        return true;
      }
      if (d_[i_] == '>') {
        ++i_;
        break;
      }
      // Checked after both tag ends, which need no space before them; a="1"b="2" is refused here.
      if (i_ == before) return Fail("no space before an attribute");
      std::string name, value;
      if (!Name(name)) return false;
      while (i_ < d_.size() && Space(d_[i_])) ++i_;
      if (i_ >= d_.size() || d_[i_] != '=') return Fail("an attribute without a value");
      ++i_;
      while (i_ < d_.size() && Space(d_[i_])) ++i_;
      if (!AttributeValue(value)) return false;
      if (!e.Attributes.emplace(name, std::move(value)).second)
        return Fail("attribute " + name + " given twice");
    }
    out_.Elements.push_back(std::move(e));
    stack_.push_back(index);
    // The content, up to the end tag.
    while (i_ < d_.size()) {
      if (At("</")) {
        i_ += 2;
        std::string name;
        if (!Name(name)) return false;
        while (i_ < d_.size() && Space(d_[i_])) ++i_;
        if (i_ >= d_.size() || d_[i_] != '>') return Fail("an unterminated end tag");
        if (name != out_.Elements[index].Name)
          return Fail("</" + name + "> closes <" + out_.Elements[index].Name + ">");
        ++i_;
        stack_.pop_back();
        return true;
      }
      if (At("<!--")) {
        if (!Comment()) return false;
      } else if (At("<?")) {
        if (!Instruction()) return false;
      } else if (At("<!")) {
        return Fail("a CDATA section");
      } else if (d_[i_] == '<') {
        if (!Element()) return false;
      } else if (d_[i_] == '&') {
        if (!Reference(out_.Elements[index].Text)) return false;
      } else {
        // Looks at the raw bytes, so "]]&gt;" passes: Reference adds that ">" itself.
        if (At("]]>")) return Fail("\"]]>\" in text");
        out_.Elements[index].Text += d_[i_++];
      }
    }
    return Fail("<" + out_.Elements[index].Name + "> not closed");
  }

  std::string_view d_;
  size_t i_ = 0;
  std::vector<size_t> stack_;
  XmlDocument out_;
};

}  // namespace

// The pointers lead into Elements, so they hold as long as this document lives and its list is
// unchanged.
std::vector<const XmlElement*> XmlDocument::All(std::string_view name) const {
  std::vector<const XmlElement*> found;
  for (const XmlElement& e : Elements)
    if (e.Name == name) found.push_back(&e);
  return found;
}

XmlDocument ReadXml(std::string_view doc) { return Reader(doc).Read(); }

}  // namespace zumelto::test
