#pragma once

// The command-window settings of the calling virtual machine: numeric
// format, line spacing, the 80-column option, window width and height,
// logical display as true/false and suppression of cell braces. Values live
// in the settings store under "orvane.commandwindow"; nothing is cached:
// every query reads the store and every change writes it at the level
// "session". Without a store every query answers its default and every
// change throws std::logic_error "Cannot assign <key>".

#include <cstddef>

#include <services/export.hpp>
#include <services/io/vocabulary/PrintFormat.hpp>

namespace services::io {

class SERVICES_API CmdWinSettings {
  public:
    virtual PrintFormat getFormat() = 0;
    virtual void setFormat(PrintFormat format) = 0;
    virtual FormatSpacing getSpacing() = 0;
    virtual void setSpacing(FormatSpacing spacing) = 0;
    virtual bool getUse80Columns() = 0;
    virtual void setUse80Columns(bool use) = 0;
    // The stored width, whatever the 80-column option says.
    virtual std::size_t getActualNumColumns() = 0;
    // 80 while the 80-column option is on, else the stored width.
    virtual std::size_t getNumColumns() = 0;
    virtual void setNumColumns(std::size_t columns) = 0;
    virtual std::size_t getNumRows() = 0;
    virtual void setNumRows(std::size_t rows) = 0;
    virtual bool getUseTrueFalse() = 0;
    virtual void setUseTrueFalse(bool use) = 0;
    virtual bool getSuppressCellBraces() = 0;
    virtual void setSuppressCellBraces(bool suppress) = 0;

  protected:
    // Never destroyed through the interface.
    ~CmdWinSettings() = default;
};

// The calling machine's settings object, never null (without a machine, a
// process-wide object that answers the defaults and refuses changes).
SERVICES_API CmdWinSettings* getCmdWinSettings();

// Marks the window size as changed (a process-wide flag).
SERVICES_API void ioUpdateWindowSize();

}  // namespace services::io
