#pragma once

#include <boost/shared_ptr.hpp>

#include <ovutil/io/ForwardingSink.hpp>
#include <ovutil/io/OVSink.hpp>
#include <ovutil/io/SinkTraits.hpp>
#include <ox/ox.hpp>
#include <services/export.hpp>
#include <services/io/streams/CmdWinSink.hpp>

namespace services::io {

// A command-window sink over a plain platform sink: it writes into the
// wrapped sink's UTF-16 buffer, answers the display questions as the wrapped
// sink answered them when the adapter was made, shares its dirty flag and
// never asks for input.
class SERVICES_API NoInputSinkAdapter final : public ovutil::io::ForwardingSink<CmdWinSink> {
  public:
    explicit NoInputSinkAdapter(const boost::shared_ptr<ovutil::io::OVSink>& wrapped);
    ~NoInputSinkAdapter() override;

    bool isDirty() const override;
    void setDirty(bool dirty) override;

  protected:
    bool isInputRequestNecessary() override;  // false
    void requestInput() override;             // nothing

  private:
    // The wrapped sink's answers, recorded when the adapter was made.
    bool answer(ovutil::io::SinkQuestion question) const override;

    ovutil::io::SinkTraits fTraits;
    boost::shared_ptr<ovutil::io::OVSink> fWrapped;
};

}  // namespace services::io

// The host's test of whether an array is an enumeration, installed once per
// process. Installing the same function again is accepted; another one
// raises std::logic_error and keeps the first.
SERVICES_API void ioSetEnumeration(bool (*isEnumeration)(const oxArray*));
// The installed test's answer; false while none is installed.
SERVICES_API bool isEnumeration(const oxArray* array);
