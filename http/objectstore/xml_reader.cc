#include "http/objectstore/xml_reader.hh"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "http/objectstore/errors.hh"
#include "vimo/core/format.hh"

namespace objectstore {

namespace {

using Tree = boost::property_tree::ptree;
const char* const attributes_key = "<xmlattr>";

bool name_char(char c) {
  auto const u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == ':' || u >= 0x80;
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

class Reader {
 public:
  Reader(const std::string& text, const std::string& what, int depth_max, std::size_t elements_max)
      : text_(text), what_(what), depth_max_(depth_max), elements_max_(elements_max) {}

  Tree read() {
    Tree document;
    std::vector<Tree*> open{&document};
    std::vector<std::string> names;
    bool root_seen = false;
    while (at_ < text_.size()) {
      if (text_[at_] != '<') {
        std::string data = text_until('<');
        if (open.size() == 1) {
          for (char c : data)
            if (!space(c)) fail("text outside the root element");
        } else
          open.back()->data() += data;
        continue;
      }
      if (starts("<!--")) {
        skip_past("-->", "comment");
      } else if (starts("<![CDATA[")) {
        if (open.size() == 1) fail("character data outside the root element");
        at_ += 9;
        auto const end = find("]]>", "character data");
        open.back()->data().append(text_, at_, end - at_);
        at_ = end + 3;
      } else if (starts("<!")) {
        // Document types declare entities and defaults the store never
        // needs and a hostile answer abuses.
        fail("document type declarations are refused");
      } else if (starts("<?")) {
        skip_past("?>", "processing instruction");
      } else if (starts("</")) {
        at_ += 2;
        std::string const name = read_name();
        skip_space();
        expect('>');
        if (names.empty() || names.back() != name)
          fail(vimo::format_string("end tag </%s> does not close an open element", name));
        names.pop_back();
        open.pop_back();
      } else {
        ++at_;
        std::string const name = read_name();
        if (open.size() == 1) {
          if (root_seen) fail("a second root element");
          root_seen = true;
        }
        count_element();
        Tree& element = open.back()->push_back(Tree::value_type(name, Tree()))->second;
        bool const empty = read_attributes(element);
        if (!empty) {
          if (static_cast<int>(names.size()) >= depth_max_)
            fail(vimo::format_string("elements nest deeper than %s", depth_max_));
          names.push_back(name);
          open.push_back(&element);
        }
      }
    }
    if (!names.empty()) fail(vimo::format_string("element <%s> is not closed", names.back()));
    if (!root_seen) fail("no root element");
    return document;
  }

 private:
  // Every node of the tree (element, attribute, the attributes' holder) is
  // counted before it is made.
  void count_element() {
    if (++elements_ <= elements_max_) return;
    throw TooLargeError(
        vimo::format_string("%s: answer has more than the %s elements allowed (at byte %s)", what_,
                            elements_max_, at_),
        elements_max_);
  }

  [[noreturn]] void fail(const std::string& why) const {
    throw AnswerError(
        vimo::format_string("%s: answer is not acceptable XML at byte %s: %s", what_, at_, why));
  }

  bool starts(const char* prefix) const {
    return text_.compare(at_, std::strlen(prefix), prefix) == 0;
  }

  std::size_t find(const char* end, const char* construct) const {
    auto const found = text_.find(end, at_);
    if (found == std::string::npos) fail(vimo::format_string("unterminated %s", construct));
    return found;
  }

  void skip_past(const char* end, const char* construct) {
    at_ = find(end, construct) + std::strlen(end);
  }

  void skip_space() {
    while (at_ < text_.size() && space(text_[at_])) ++at_;
  }

  void expect(char c) {
    if (at_ >= text_.size() || text_[at_] != c) fail(vimo::format_string("'%s' expected", c));
    ++at_;
  }

  std::string read_name() {
    std::size_t const begin = at_;
    while (at_ < text_.size() && name_char(text_[at_])) ++at_;
    if (at_ == begin) fail("a name expected");
    return text_.substr(begin, at_ - begin);
  }

  // The attributes up to the end of a start tag; true for an empty element.
  bool read_attributes(Tree& element) {
    while (true) {
      bool const spaced = at_ < text_.size() && space(text_[at_]);
      skip_space();
      if (at_ >= text_.size()) fail("unterminated start tag");
      if (text_[at_] == '>') {
        ++at_;
        return false;
      }
      if (starts("/>")) {
        at_ += 2;
        return true;
      }
      if (!spaced) fail("attributes must be separated by white space");
      std::string const name = read_name();
      skip_space();
      expect('=');
      skip_space();
      if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\''))
        fail("a quoted attribute value expected");
      char const quote = text_[at_++];
      std::string const value = text_until(quote);
      expect(quote);
      if (element.find(attributes_key) == element.not_found()) count_element();
      count_element();
      element.put_child(Tree::path_type(std::string(attributes_key) + '\x1f' + name, '\x1f'),
                        Tree(value));
    }
  }

  // Text up to `end` (not included), entities decoded.
  std::string text_until(char end) {
    std::string out;
    while (at_ < text_.size() && text_[at_] != end) {
      char const c = text_[at_];
      if (c == '<') fail("'<' inside a value");
      if (c == '\0') fail("a zero byte");
      if (c != '&') {
        out.push_back(c);
        ++at_;
        continue;
      }
      auto const semicolon = text_.find(';', at_);
      if (semicolon == std::string::npos || semicolon - at_ > 12) fail("unterminated reference");
      std::string const entity = text_.substr(at_ + 1, semicolon - at_ - 1);
      at_ = semicolon + 1;
      if (entity == "lt")
        out.push_back('<');
      else if (entity == "gt")
        out.push_back('>');
      else if (entity == "amp")
        out.push_back('&');
      else if (entity == "quot")
        out.push_back('"');
      else if (entity == "apos")
        out.push_back('\'');
      else if (entity.size() > 1 && entity[0] == '#')
        append_utf8(out, character(entity));
      else
        fail(vimo::format_string("unknown entity &%s;", entity));
    }
    return out;
  }

  std::uint32_t character(const std::string& entity) const {
    bool const hex = entity[1] == 'x';
    std::string const digits = entity.substr(hex ? 2 : 1);
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                              std::string::npos)
      fail(vimo::format_string("bad character reference &%s;", entity));
    unsigned long const code = std::stoul(digits, nullptr, hex ? 16 : 10);
    // XML has no zero character, no surrogates and nothing past U+10FFFF.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      fail(vimo::format_string("character reference &%s; names no character", entity));
    return static_cast<std::uint32_t>(code);
  }

  const std::string& text_;
  const std::string& what_;
  int depth_max_;
  std::size_t elements_max_;
  std::size_t elements_ = 0;
  std::size_t at_ = 0;
};

}  // namespace

boost::property_tree::ptree read_xml(const std::string& text, const std::string& what,
                                     int depth_max, std::size_t elements_max) {
  return Reader(text, what, depth_max, elements_max).read();
}

}  // namespace objectstore
