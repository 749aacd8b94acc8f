// A strict reader of the audit's HTML report for the tests: the page must be well-formed
// XML after its doctype (every element closed, attributes quoted, no stray "<" or "&", only
// the five named entities and numeric ones), and it gives the tables by id as rows of
// cell texts, entities decoded.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zumelto::test {

// Parses a page in one forward pass into a tree whose elements own their children by value, then
// answers lookups on that tree. Parsing stops at the first fault, and the page then carries a
// message and an empty root, so Ok is worth checking before any lookup. FindById and FindAll walk
// the tree depth first and return pointers into it, which hold only while the page lives
// unchanged. TableRows builds on FindAll and copies the cell texts, so its result outlives the
// page.
struct HtmlElement {
  std::string Name;
  std::map<std::string, std::string> Attributes;
  std::vector<HtmlElement> Children;  // elements only
  std::string Text;                   // all text inside, entities decoded
};

struct HtmlPage {
  bool Ok = false;
  std::string Error;  // why it is not well-formed, with the byte offset
  HtmlElement Root;
  bool HasDoctype = false;
};

inline HtmlPage ParseHtmlReport(const std::string& s) {
  HtmlPage page;
  size_t i = 0;
  // Captures i by reference, so the offset is where the scan stands at the failure, which can lie
  // past the start of the faulty construct.
  auto fail = [&](const std::string& why) {
    page.Ok = false;
    page.Error = why + " at byte " + std::to_string(i);
    return page;
  };
  auto space = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
  };
  auto nameChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':';
  };
  // Decodes an entity at s[i] == '&'; false when it is none of those allowed.
  auto entity = [&](std::string& out) {
    // i moves only on success, so after a refusal the reported offset is that of the "&". At most
    // nine characters may stand between "&" and ";".
    const size_t semi = s.find(';', i);
    if (semi == std::string::npos || semi - i > 10) return false;
    const std::string e = s.substr(i + 1, semi - i - 1);
    static const std::map<std::string, std::string> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    if (auto it = named.find(e); it != named.end()) {
      out += it->second;
    } else if (e.size() > 1 && e[0] == '#') {
      // "&#x27;" gives e = "#x27", read as hexadecimal 27 = 39, the apostrophe; "&#39;" reaches
      // the same value in decimal.
      const unsigned long c =
          e[1] == 'x' ? std::stoul(e.substr(2), nullptr, 16) : std::stoul(e.substr(1));
      if (c == '\'')
        out += '\'';
      else if (c < 0x80)
        out += char(c);
      else
        out += "?";  // the tests only escape ASCII numerically
    } else {
      return false;
    }
    i = semi + 1;
    return true;
  };
  space();
  // A missing doctype is no error here: HasDoctype stays false and the caller decides. Anywhere
  // later a doctype fails, as "<!" starts no tag.
  if (s.compare(i, 15, "<!DOCTYPE html>") == 0) {
    page.HasDoctype = true;
    i += 15;
  }
  // The path from the nameless holder top down to the innermost open element; its size is the
  // depth plus one.
  std::vector<HtmlElement*> open;
  HtmlElement top;
  open.push_back(&top);
  while (i < s.size()) {
    if (s[i] == '<') {
      if (s.compare(i, 4, "<!--") == 0) {
        const size_t end = s.find("-->", i);
        if (end == std::string::npos) return fail("unclosed comment");
        i = end + 3;
        continue;
      }
      if (s.compare(i, 2, "</") == 0) {
        i += 2;
        const size_t start = i;
        while (i < s.size() && nameChar(s[i])) ++i;
        const std::string name = s.substr(start, i - start);
        space();
        if (i >= s.size() || s[i] != '>') return fail("bad end tag");
        ++i;
        // With only top left on the stack there is nothing to close, so a stray end tag fails too.
        if (open.size() < 2 || open.back()->Name != name)
          return fail("end tag </" + name + "> does not close <" + open.back()->Name + ">");
        HtmlElement* done = open.back();
        open.pop_back();
        // Text reaches the parent only when the child closes, which keeps document order:
        // "a<b>c</b>d" gives the parent "acd".
        open.back()->Text += done->Text;
        continue;
      }
      ++i;
      const size_t start = i;
      while (i < s.size() && nameChar(s[i])) ++i;
      if (i == start) return fail("\"<\" that starts no tag");
      HtmlElement e;
      e.Name = s.substr(start, i - start);
      for (;;) {
        space();
        if (i >= s.size()) return fail("unclosed tag");
        if (s[i] == '>' || s.compare(i, 2, "/>") == 0) break;
        const size_t a = i;
        while (i < s.size() && nameChar(s[i])) ++i;
        if (i == a) return fail("bad attribute");
        const std::string key = s.substr(a, i - a);
        if (i >= s.size() || s[i] != '=') return fail("attribute without a value");
        ++i;
        if (i >= s.size() || s[i] != '"') return fail("unquoted attribute");
        ++i;
        std::string value;
        while (i < s.size() && s[i] != '"') {
          if (s[i] == '<') return fail("\"<\" in an attribute");
          if (s[i] == '&') {
            if (!entity(value)) return fail("bad entity");
          } else {
            value += s[i++];
          }
        }
        if (i >= s.size()) return fail("unclosed attribute");
        ++i;
        if (e.Attributes.count(key)) return fail("attribute twice");
        e.Attributes[key] = value;
      }
      // The loop left i on ">" or on the "/" of "/>", so one or two characters remain to be
      // skipped.
      const bool empty = s[i] == '/';
      i += empty ? 2 : 1;
      // This may reallocate Children, but the siblings it moves are all closed and no longer on
      // the stack, so the pointers in open stay valid.
      open.back()->Children.push_back(std::move(e));
      if (!empty) open.push_back(&open.back()->Children.back());
      continue;
    }
    if (s[i] == '&') {
      if (!entity(open.back()->Text)) return fail("bad entity");
      continue;
    }
    if (s[i] == '>') return fail("stray \">\"");
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
    // refused as control characters.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') return fail("control character");
    open.back()->Text += s[i++];
  }
  if (open.size() != 1) return fail("unclosed <" + open.back()->Name + ">");
  if (top.Children.size() != 1) return fail("not one root element");
  page.Root = std::move(top.Children[0]);
  page.Ok = true;
  return page;
}

// Every element named name, depth first.
inline void FindAll(const HtmlElement& e, const std::string& name,
                    std::vector<const HtmlElement*>& out) {
  // Tests e itself before its children, and appends to out without clearing it.
  if (e.Name == name) out.push_back(&e);
  for (const HtmlElement& c : e.Children) FindAll(c, name, out);
}

// The first match in document order wins; null when no element has the id.
inline const HtmlElement* FindById(const HtmlElement& e, const std::string& id) {
  if (auto it = e.Attributes.find("id"); it != e.Attributes.end() && it->second == id) return &e;
  for (const HtmlElement& c : e.Children)
    if (const HtmlElement* f = FindById(c, id)) return f;
  return nullptr;
}

// The rows of a table's body (header row excluded) as cell texts.
inline std::vector<std::vector<std::string>> TableRows(const HtmlElement& table) {
  std::vector<std::vector<std::string>> rows;
  std::vector<const HtmlElement*> bodies;
  // Taking rows from tbody alone is what leaves the header out; a table without a tbody gives no
  // rows.
  FindAll(table, "tbody", bodies);
  for (const HtmlElement* body : bodies)
    for (const HtmlElement& tr : body->Children) {
      std::vector<std::string> cells;
      for (const HtmlElement& td : tr.Children) cells.push_back(td.Text);
      rows.push_back(std::move(cells));
    }
  return rows;
}

}  // namespace zumelto::test
