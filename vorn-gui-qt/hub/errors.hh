#pragma once
// hub/: the model hub over the engine; its errors and texts, its parts below.
//
// The hub's error classes.
#include "vimo/core/exception.hh"

namespace vorn {

/// EngineUnavailable is an engine the hub could not make (another engine
/// holds the home, the home cannot be written); its message is the engine's
/// reason, written for a person.
class EngineUnavailable : public vimo::Error {
 public:
  using vimo::Error::Error;
};

}  // namespace vorn
