#pragma once

// The one implementation of the command-window settings, over the node
// "orvane.commandwindow" of a settings root (none: defaults, no changes).

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include <foundation/log/diagnostic_logger.hpp>
#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <services/io/settings/CmdWinSettings.hpp>
#include <settings/core/Settings.hpp>

namespace services::io {

// The channel of the settings' records ("services::io::CmdWinSettings").
foundation::log::basic_diagnostic_logger& getCmdWinSettingsLogger();

// Size to int, saturating at 2147483647; int to size, clamped to 0..65535.
int saturateWindowCount(std::size_t count);
std::size_t clampWindowCount(int stored);

class IOSettings final : public CmdWinSettings {
  public:
    explicit IOSettings(boost::shared_ptr<settings::core::Settings> root);
    ~IOSettings();
    IOSettings(const IOSettings&) = delete;
    IOSettings& operator=(const IOSettings&) = delete;

    PrintFormat getFormat() override;
    void setFormat(PrintFormat format) override;
    FormatSpacing getSpacing() override;
    void setSpacing(FormatSpacing spacing) override;
    bool getUse80Columns() override;
    void setUse80Columns(bool use) override;
    std::size_t getActualNumColumns() override;
    std::size_t getNumColumns() override;
    void setNumColumns(std::size_t columns) override;
    std::size_t getNumRows() override;
    void setNumRows(std::size_t rows) override;
    bool getUseTrueFalse() override;
    void setUseTrueFalse(bool use) override;
    bool getSuppressCellBraces() override;
    void setSuppressCellBraces(bool suppress) override;

    void changed(const settings::core::SettingsValueChangeEvent& event);

  private:
    template <class T>
    T read(const std::string& key, const T& fallback);
    template <class T>
    void write(const std::string& key, const T& value);
    // "WindowSize", a missing element read as its default.
    std::vector<int> readWindowSize();
    void writeWindowSize(std::size_t columns, std::size_t rows);

    boost::shared_ptr<settings::core::Settings> fNode;
    const std::string fUse80ColumnsKey = "UseEightyColumnDisplayWidth";
    const std::string fFormatKey = "NumericFormat";
    const std::string fSpacingKey = "DisplayLineSpacing";
    const std::string fWindowSizeKey = "WindowSize";
    const std::string fTrueFalseKey = "UseTrueFalseForLogical";
    const std::string fCellBracesKey = "SuppressCellBraces";
    foundation::msg_svc::eventmgr::ScopedConnection fConnection;
};

// "compact" for compact; "loose" for loose and any other value.
std::u16string getSpacingAsString(FormatSpacing spacing);

}  // namespace services::io
