#pragma once

#include <services/export.hpp>

// Turns the process-wide wrapping of warnings and errors off for its life and
// then restores the value it found. Guards on several threads restore in
// whatever order they end.
class SERVICES_API ioWarningWrappingDisablor {
  public:
    ioWarningWrappingDisablor();
    ~ioWarningWrappingDisablor();
    ioWarningWrappingDisablor(const ioWarningWrappingDisablor&) = delete;
    // Copies the saved value.
    ioWarningWrappingDisablor& operator=(const ioWarningWrappingDisablor& other);

  private:
    bool fSaved;
};
