#pragma once

#include <sstream>
#include <string>

#include <boost/shared_ptr.hpp>

#include <ovutil/io/OVSink.hpp>
#include <services/export.hpp>

namespace services::io {

// A plain platform sink that collects everything written to it, narrow or
// UTF-16, in a UTF-16 string buffer; reading it back does not drain it.
class SERVICES_API OVStringSink : public ovutil::io::OVSink {
  public:
    using StringBuffer = std::basic_stringbuf<char16_t>;

    // Over a new, empty buffer of its own.
    OVStringSink();
    // Over the caller's buffer, which others may share.
    explicit OVStringSink(const boost::shared_ptr<StringBuffer>& buffer);
    ~OVStringSink() override;

    // False until set.
    bool needsFormattingForDisplay() const override;
    void setNeedsFormattingForDisplay(bool needsFormatting);

    // Everything written so far, as narrow (UTF-8) text.
    virtual const std::string getString() const;
    // Everything written so far.
    virtual const std::u16string getUnicodeString() const;

  private:
    bool fNeedsFormatting = false;
};

}  // namespace services::io
