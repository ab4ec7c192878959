#include <services/io/streams/display_characters.hpp>

#include <services/state/input_requester.hpp>

#include "services/io/console/typeahead_detail.hpp"

char16_t GetEllipsisCharacter() {
    return u'\u2026';
}
std::u16string GetEllipsisCharacterForNoDesktop() {
    return u"...";
}
char16_t GetKnuckleCharacter() {
    return u'\u21B5';
}
char16_t GetLeftArrowCharacter() {
    return u'\u2190';
}
char16_t GetRightArrowCharacter() {
    return u'\u2192';
}
char16_t GetVerticalEllipsisCharacter() {
    return u'\u22EE';
}

namespace services::io {

foundation::feature::Feature<1>& jsSingleKeyPressFeature() {
    static foundation::feature::Feature<1> feature("js_singlekeypress");
    return feature;
}

void keyPressHelperFcn(char key, const std::string& /*context*/) {
    static foundation::feature::Feature<1> dotFeature("js_singlekeypress_DOT");
    const ovutil::prompt::InputRequester requester = services::prompt::getInputRequester();
    if (requester != 4 && requester != 8 && !dotFeature) {
        return;
    }
    static foundation::feature::Feature<1> singleKeyPress("js_singlekeypress");
    if (singleKeyPress) {
        // A full buffer drops the key; nobody is told.
        ioAddTypeAheadChar(key);
    }
}

}  // namespace services::io
