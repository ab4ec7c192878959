/*
 * Collects written text in a string buffer and gives it back as UTF-16 or, converted from that, as
 * a narrow string.
 */
#include <services/io/streams/OVStringSink.hpp>

#include <boost/make_shared.hpp>

#include <fl/i18n/convert.hpp>

namespace services::io {

OVStringSink::OVStringSink()
    : OVSink(boost::make_shared<StringBuffer>(std::ios_base::in | std::ios_base::out)) {}

OVStringSink::OVStringSink(const boost::shared_ptr<StringBuffer>& buffer) : OVSink(buffer) {}

OVStringSink::~OVStringSink() = default;

bool OVStringSink::needsFormattingForDisplay() const {
    return fNeedsFormatting;
}

void OVStringSink::setNeedsFormattingForDisplay(bool needsFormatting) {
    fNeedsFormatting = needsFormatting;
}

const std::string OVStringSink::getString() const {
    return fl::i18n::to_string(getUnicodeString());
}

const std::u16string OVStringSink::getUnicodeString() const {
    // The sink is always over the string buffer it was made with.
    const auto* buffer = dynamic_cast<const StringBuffer*>(getUnicodeOutStreamBuffer().get());
    // The cast gives null for a null pointer or another buffer type; the result is then an empty
    // string, not an error.
    return buffer ? buffer->str() : std::u16string();
}

}  // namespace services::io
