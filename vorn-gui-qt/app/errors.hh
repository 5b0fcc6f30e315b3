#pragma once
// app/: the application's services below the hub; its errors, limits, texts, tray icon.
//
// The application's error classes.
#include <string>

#include "vimo/core/exception.hh"

namespace vorn {

/// CommandLineError is a command line that cannot be read: its message says
/// what is wrong and how to get help.
class CommandLineError : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// HandOverError is a hand-over message that breaks the format or a limit.
class HandOverError : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// HandedOver ends a start whose request went to the running instance (or
/// found it not answering); the program entry prints it and exits with 1.
class HandedOver : public vimo::Error {
 public:
  using vimo::Error::Error;
};

/// ExitRequest ends the start early with a status and a text for standard
/// output (the help text).
class ExitRequest : public vimo::Error {
 public:
  ExitRequest(int status, const std::string& text) : vimo::Error(text), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace vorn
