// A strict check that a document is well-formed XML 1.0 (UTF-8), for the tests of what the
// program writes as XML: there is no XML library in the test build. It reads the elements
// into a flat list, so that a test can look at what a reader of the document would see.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zumelto::test {

struct XmlElement {
  std::string Name;
  std::map<std::string, std::string> Attributes;  // values with their references resolved
  std::string Text;   // the character data directly inside, references resolved
  size_t Parent = 0;  // index of the parent element; the root is its own parent
  size_t Depth = 0;   // 0 for the root
};

struct XmlDocument {
  std::string Problem;  // empty when the document is well-formed, else what is wrong and where
  std::vector<XmlElement> Elements;  // in document order, the root first

  bool Ok() const { return Problem.empty(); }
  // The elements of that name, in document order.
  std::vector<const XmlElement*> All(std::string_view name) const;
};

// Reads doc: valid UTF-8 without the characters XML 1.0 forbids (controls other than tab,
// line feed and carriage return, U+FFFE, U+FFFF), an optional XML declaration, then
// comments, processing instructions and white space around exactly one root element;
// every tag balanced, every attribute quoted and given once, "&" only as one of the five
// predefined entities or a character reference to an allowed character, "<" only as markup.
// CDATA sections and document types are refused: the program writes neither.
XmlDocument ReadXml(std::string_view doc);

}  // namespace zumelto::test
