#pragma once
// panels/: the tray panel; the panels' errors and texts, their parts in the folders below.
//
// The panels' error classes.
#include "vimo/core/exception.hh"

namespace vorn {

/// PictureError is a picture to send that could not be written: its
/// message names the folder or the file and why.
class PictureError : public vimo::Error {
 public:
  using vimo::Error::Error;
};

}  // namespace vorn
