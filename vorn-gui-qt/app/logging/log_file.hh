#pragma once
// app/logging/: the interface's logging and its log files.
//
// The files the client's log goes to.
#include <string>

namespace vorn {

/// LogFile names the file the log goes to when the environment names one.
/// It only computes paths and removes files; the logger opens and writes.
class LogFile {
 public:
  explicit LogFile(std::string path);
  virtual ~LogFile();

  /// This run's file.
  virtual const std::string& path() const { return path_; }
  /// The previous and the next run's files; empty for a plain file.
  virtual std::string previous_path() const;
  virtual std::string next_path() const;
  /// Removes the next run's file; a plain file has none (false).
  virtual bool remove_next();

  /// Removes this run's file (a start that handed its request over needs
  /// it no longer), or moves it aside with a suffix when it cannot be
  /// removed. True when the file is gone from its name.
  bool discard();

 protected:
  std::string path_;
};

/// RotatingLogFile cycles over `count` numbered files made from a printf
/// pattern with one "%s" for the index: this run takes the first index
/// without a file and removes the next one once it is the running
/// instance, so the next start takes that one and the earlier runs' files
/// remain.
class RotatingLogFile : public LogFile {
 public:
  RotatingLogFile(const std::string& pattern, int count);

  std::string previous_path() const override;
  std::string next_path() const override;
  bool remove_next() override;

  int current() const { return current_; }
  int previous() const { return previous_; }
  int next() const { return next_; }

  /// The first index in 0 .. count - 1 whose file does not exist; 0 when
  /// all exist or count is not positive.
  static int first_free_index(const std::string& pattern, int count);

 private:
  std::string pattern_;
  int count_;
  int current_;
  int previous_;
  int next_;
};

/// A pattern for RotatingLogFile: `folder` (any characters, '%' included)
/// joined with `name_pattern`.
std::string log_file_pattern(const std::string& folder, const std::string& name_pattern);

}  // namespace vorn
