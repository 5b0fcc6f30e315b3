#pragma once
// A reader of the store's XML answers that never recurses.

#include <cstddef>
#include <string>

#include <boost/property_tree/ptree.hpp>

namespace objectstore {

/// Reads `text` into a property tree as Boost.PropertyTree's XML reader
/// lays it out (element text as data, attributes under "<xmlattr>"), with an
/// explicit stack instead of recursion, so that depth is counted while
/// parsing and nothing can fool it. Comments and processing instructions
/// are skipped; document type declarations, entities other than XML's own,
/// elements nested deeper than `depth_max` and text that is not
/// well-formed XML raise AnswerError naming `what`, and more than
/// `elements_max` elements and attributes TooLargeError, raised as the one
/// past the limit is met (the tree never holds more).
boost::property_tree::ptree read_xml(const std::string& text, const std::string& what,
                                     int depth_max, std::size_t elements_max);

}  // namespace objectstore
