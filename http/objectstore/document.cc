#include "http/objectstore/document.hh"

#include <cstdint>
#include <sstream>
#include <type_traits>

#include <boost/lexical_cast.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "http/objectstore/errors.hh"
#include "http/objectstore/limits.hh"
#include "http/objectstore/xml_reader.hh"
#include "vimo/core/format.hh"
#include "vimo/core/log.hh"

VIMO_LOG_COMPONENT("objectstore.document");

namespace objectstore {

Document read_document(const std::string& text, const std::string& what, std::size_t size_max,
                       std::size_t elements_max) {
  if (text.size() > size_max) {
    throw TooLargeError(vimo::format_string("%s: answer of %s bytes is larger than the %s allowed",
                                            what, text.size(), size_max),
                        size_max);
  }
  return read_xml(text, what, limits::document_depth_max, elements_max);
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
