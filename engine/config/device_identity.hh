#pragma once
// The device identity: a random UUID created once and kept in a file.
#include <string>

#include <boost/uuid/uuid.hpp>

#include "engine/config/set_aside_files.hh"

namespace engine {

/// The device identity kept in `identity_file` (the configuration's home
/// directory holds it): read from the file, or created (random version 4)
/// and written there when the file is missing or the forcing variable is
/// set. A file whose first
/// word is no identity (empty, truncated, garbage) is moved aside with a
/// warning (and in `set_aside`) and a new identity replaces it. Raises when
/// the file cannot be read or the new identity cannot be stored.
boost::uuids::uuid load_device_id(const std::string& identity_file, SetAsideFiles* set_aside);

}  // namespace engine
