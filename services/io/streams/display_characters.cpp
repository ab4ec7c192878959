/*
 * Supplies fixed display symbols as single UTF-16 units, a three-dot ASCII string in place of the
 * ellipsis, and one shared feature object.
 */
#include <services/io/streams/display_characters.hpp>
#include <foundation/feature/Feature.hpp>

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

// Built on the first call; later calls return the same object.
foundation::feature::Feature<1>& jsSingleKeyPressFeature() {
    static foundation::feature::Feature<1> feature("js_singlekeypress");
    return feature;
}

}  // namespace services::io
