#pragma once
// Reading the store's XML answers with bounds, and writing request bodies.

#include <cstddef>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "http/objectstore/limits.hh"

namespace objectstore {

using Document = boost::property_tree::ptree;

/// Parses an XML answer read from outside. Text longer than `size_max`
/// bytes, or with more than `elements_max` elements and attributes, raises
/// TooLargeError; a document type declaration, elements nested deeper than
/// the depth limit and text that is not well-formed XML raise AnswerError;
/// both name `what`. Nothing is parsed past the bounds, and the reader
/// never recurses.
Document read_document(const std::string& text, const std::string& what, std::size_t size_max,
                       std::size_t elements_max = limits::document_elements_max);

/// The child at a dotted path; AnswerError naming `what` when absent.
const Document& child(const Document& document, const std::string& path, const std::string& what);
/// The text at a dotted path; AnswerError when absent.
std::string text_at(const Document& document, const std::string& path, const std::string& what);
/// The text at a dotted path read as an integer of type T; AnswerError when
/// absent or not a decimal number of that type.
template <class T>
T number_at(const Document& document, const std::string& path, const std::string& what);

/// The document written back as XML text (no indentation).
std::string write_document(const Document& document);

}  // namespace objectstore
