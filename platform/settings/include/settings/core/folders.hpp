#pragma once

// Where the per-user files of this release lie, after the platform's
// conventions on Linux:
//
//   preference folder      $XDG_CONFIG_HOME/orvane/V3107k
//                          (~/.config/orvane/V3107k when the variable is
//                          unset or empty); a relative $XDG_CONFIG_HOME
//                          raises RelativePreferencePathNotSupported
//   default preference     ~/.config/orvane/V3107k, whatever $XDG_CONFIG_HOME
//   folder                 says
//   previous preference    the sibling release folder of the preference
//   folder                 folder whose name sorts last before "V3107k";
//                          empty when there is none
//   local-settings folder  $XDG_DATA_HOME/orvane/V3107k (~/.local/share/...
//                          when the variable is unset, empty or relative)
//   timestamp file         <preference folder>/orvane.timestamp
//   user settings file     <preference folder>/user_settings.txt, where the
//                          blessed runtime's root keeps its user level
//
// The home folder is $HOME, else the password database's entry; without
// either every answer is empty. Texts are UTF-16; no answer is cached.

#include <string>

#include <platform/api.hpp>
#include <settings/core/Settings.hpp>

namespace settings::core {

namespace exception {
// The configured preference path is relative.
class KQ_PLATFORM_API RelativePreferencePathNotSupported : public SettingsException {
  public:
    using SettingsException::SettingsException;
    ~RelativePreferencePathNotSupported() override;
    std::string getErrorMessage() const { return what(); }
};
// Settings data could not be read; the detail says what and where.
class KQ_PLATFORM_API ErrorReadingSettingsData : public SettingsException {
  public:
    ErrorReadingSettingsData(const std::string& what, std::u16string detail);
    ~ErrorReadingSettingsData() override;
    const std::u16string& getDetailErrorMsg() const { return fDetail; }

  private:
    std::u16string fDetail;
};
}  // namespace exception

inline constexpr const char* kUserSettingsFileName = "user_settings.txt";

// The preference folder; with `create`, made (with its parents) when
// missing, and the empty text when it cannot be made.
KQ_PLATFORM_API std::u16string getPreferencesDirectoryUStr(bool create);
KQ_PLATFORM_API std::u16string getPreviousPreferencesDirectoryUStr();
KQ_PLATFORM_API std::u16string getDefaultPreferencesDirectoryUStr();
KQ_PLATFORM_API std::u16string getLocalSettingsDirectoryUStr();
KQ_PLATFORM_API std::u16string getTimestampFileNameUStr();
// The default preference folder of the named release:
// ~/.config/orvane/<release>.
KQ_PLATFORM_API std::u16string orvaneDefaultPrefDirPrefixUStr(const std::u16string& release);

}  // namespace settings::core
