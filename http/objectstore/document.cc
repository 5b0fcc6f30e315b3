#include "http/objectstore/document.hh"

#include <cstdint>
#include <sstream>
#include <type_traits>

#include <boost/lexical_cast.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "http/objectstore/errors.hh"
#include "http/objectstore/limits.hh"
#include "vimo/format.hh"
#include "vimo/log.hh"

VIMO_LOG_COMPONENT("objectstore.document");

namespace objectstore {

namespace {
// Deepest element nesting of the text, without building anything: the XML
// reader recurses once per level, and it may run on a small coroutine
// stack. Comments, CDATA, declarations and quoted attribute values are
// stepped over so that markup inside them does not count.
int nesting_depth(const std::string& text, int limit) {
  int depth = 0;
  int deepest = 0;
  std::size_t i = 0;
  auto skip_past = [&](const char* end) {
    auto found = text.find(end, i);
    i = found == std::string::npos ? text.size() : found + std::char_traits<char>::length(end);
  };
  while (i < text.size()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    if (text.compare(i, 4, "<!--") == 0) {
      skip_past("-->");
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      skip_past("]]>");
    } else if (text.compare(i, 2, "<?") == 0) {
      skip_past("?>");
    } else if (text.compare(i, 2, "<!") == 0) {
      skip_past(">");
    } else if (text.compare(i, 2, "</") == 0) {
      --depth;
      skip_past(">");
    } else {
      // An opening tag; find its end outside quoted attribute values.
      char quote = 0;
      std::size_t j = i + 1;
      for (; j < text.size(); ++j) {
        char c = text[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      bool self_closing = j < text.size() && text[j - 1] == '/';
      if (!self_closing && ++depth > deepest) {
        deepest = depth;
        if (deepest > limit) return deepest;
      }
      i = j + 1;
    }
  }
  return deepest;
}
}  // namespace

Document read_document(const std::string& text, const std::string& what, std::size_t size_max) {
  if (text.size() > size_max) {
    throw AnswerError(vimo::format_string("%s: answer of %s bytes is larger than the %s allowed",
                                          what, text.size(), size_max));
  }
  if (nesting_depth(text, limits::document_depth_max) > limits::document_depth_max) {
    throw AnswerError(vimo::format_string("%s: answer nests elements deeper than %s", what,
                                          limits::document_depth_max));
  }
  Document document;
  std::istringstream in(text);
  try {
    boost::property_tree::read_xml(in, document);
  } catch (const boost::property_tree::xml_parser_error& e) {
    throw AnswerError(vimo::format_string("%s: answer is not XML: %s", what, e.what()));
  }
  return document;
}

const Document& child(const Document& document, const std::string& path, const std::string& what) {
  auto found = document.get_child_optional(path);
  if (!found) throw AnswerError(vimo::format_string("%s: answer lacks %s", what, path));
  return *found;
}

std::string text_at(const Document& document, const std::string& path, const std::string& what) {
  return child(document, path, what).data();
}

template <class T>
T number_at(const Document& document, const std::string& path, const std::string& what) {
  auto text = text_at(document, path, what);
  // The conversion would wrap a negative text around into an unsigned type.
  if (std::is_unsigned<T>::value && !text.empty() && text[0] == '-') {
    throw AnswerError(vimo::format_string("%s: %s is negative: \"%s\"", what, path, text));
  }
  try {
    return boost::lexical_cast<T>(text);
  } catch (const boost::bad_lexical_cast&) {
    throw AnswerError(vimo::format_string("%s: %s is not a number: \"%s\"", what, path, text));
  }
}

template std::int32_t number_at<std::int32_t>(const Document&, const std::string&,
                                              const std::string&);
template std::int64_t number_at<std::int64_t>(const Document&, const std::string&,
                                              const std::string&);
template std::uint64_t number_at<std::uint64_t>(const Document&, const std::string&,
                                                const std::string&);

std::string write_document(const Document& document) {
  std::ostringstream out;
  boost::property_tree::write_xml(
      out, document, boost::property_tree::xml_writer_make_settings<std::string>(' ', 0));
  return out.str();
}

}  // namespace objectstore
