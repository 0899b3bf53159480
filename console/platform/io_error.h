#pragma once
// An operating-system I/O failure as the user reads it:
// "<system message> (os error N)", or a short lower-case description for errors without a code.
#include <string>

namespace quilm {

struct IoError {
  int code = 0;              // errno (a system error code on Windows); 0 when there is none
  std::string description;   // used only when code == 0, e.g. "out of memory"

  static IoError from_errno(int code) { return IoError{code, {}}; }
  bool not_found() const;    // the not-found kind (ENOENT; on Windows codes 2, 3, 15, 53, 67)
  std::string text() const;
  friend bool operator==(const IoError&, const IoError&) = default;
};

}  // namespace quilm
