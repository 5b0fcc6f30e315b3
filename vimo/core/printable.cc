/*
 * Offers a Printable's description as a string or on a stream, both through its virtual `print`.
 */
#include "vimo/core/printable.hh"

#include <sstream>

#include <boost/lexical_cast.hpp>

namespace vimo {

std::string Printable::stringify() const {
  std::ostringstream text;
  print(text);
  // Checked before returning, so that no partial text is passed on.
  if (text.fail())
    boost::throw_exception(boost::bad_lexical_cast(typeid(Printable), typeid(std::string)));
  return text.str();
}

std::ostream& operator<<(std::ostream& out, const Printable& object) {
  object.print(out);
  return out;
}

}  // namespace vimo
