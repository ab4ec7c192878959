/*
 * Gives each message a type of its own that hands BaseMsgID a fixed component, a fixed key and,
 * where the message has them, its arguments in order. The preference getters and font validators
 * build such an object on the spot and pass it to throwUserError. Arguments known only at run time
 * come in through an explicit constructor; the font messages carry fixed ones.
 */
#pragma once

// Message ids of the preferences.

#include <string>

#include <resource_core/BaseMsgID.hpp>

namespace ORVANE::prefs {

struct BadInput : resource_core::BaseMsgID {
    BadInput() : BaseMsgID("ORVANE:prefs", "BadInput") {}
};
struct MkdirFailed : resource_core::BaseMsgID {
    explicit MkdirFailed(std::u16string folder)
        : BaseMsgID("ORVANE:prefs", "MkdirFailed", {std::move(folder)}) {}
};
// Takes narrow text, because it carries the settings library's own error message.
struct RelativePreferencePath : resource_core::BaseMsgID {
    explicit RelativePreferencePath(std::string message)
        : BaseMsgID("ORVANE:prefs", "RelativePreferencePath", {std::move(message)}) {}
};

}  // namespace ORVANE::prefs

namespace ORVANE::fontSettings {

// The limits repeat those of validateFontColor as text: 0 to 255 for the first three components, 0
// to 1 for the fourth. A change there must be made here too.
struct InvalidFontColor : resource_core::BaseMsgID {
    InvalidFontColor()
        : BaseMsgID("ORVANE:fontSettings", "InvalidFontColor", {"0", "255", "0", "1"}) {}
};
// 1 to 100 applies to points and plain numbers, 1 to 133 to pixels, as tested in isSizeText and
// inSizeRange.
struct InvalidFontSize : resource_core::BaseMsgID {
    InvalidFontSize()
        : BaseMsgID("ORVANE:fontSettings", "InvalidFontSize", {"1", "100", "1", "133"}) {}
};
// Names the same style text that validateFontStyle looks for.
struct InvalidFontStyle : resource_core::BaseMsgID {
    InvalidFontStyle()
        : BaseMsgID("ORVANE:fontSettings", "InvalidFontStyle", {std::u16string(u"plain")}) {}
};

}  // namespace ORVANE::fontSettings

namespace ORVANE::settings::config {

struct ErrorReadingSettingsData : resource_core::BaseMsgID {
    explicit ErrorReadingSettingsData(std::u16string detail)
        : BaseMsgID("ORVANE:settings:config", "ErrorReadingSettingsData", {std::move(detail)}) {}
};
struct NoSettingsRoot : resource_core::BaseMsgID {
    NoSettingsRoot() : BaseMsgID("ORVANE:settings:config", "NoSettingsRoot") {}
};
struct InvalidSettingsPath : resource_core::BaseMsgID {
    explicit InvalidSettingsPath(std::u16string path)
        : BaseMsgID("ORVANE:settings:config", "InvalidSettingsPath", {std::move(path)}) {}
};

}  // namespace ORVANE::settings::config

namespace ORVANE::qpath {

struct UnableToLocatePersonalFolder : resource_core::BaseMsgID {
    explicit UnableToLocatePersonalFolder(std::u16string value)
        : BaseMsgID("ORVANE:qpath", "UnableToLocatePersonalFolder", {std::move(value)}) {}
};
struct UnableToCreatePersonalORVANEWorkFolder : resource_core::BaseMsgID {
    explicit UnableToCreatePersonalORVANEWorkFolder(std::u16string folder)
        : BaseMsgID("ORVANE:qpath", "UnableToCreatePersonalORVANEWorkFolder", {std::move(folder)}) {
    }
};

}  // namespace ORVANE::qpath

