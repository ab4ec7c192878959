#pragma once

// A cursor over the texts that stand for the elements of one value in a
// compact display (inside a container, or as a class object's size text).
// Classes supply their own through the accessor registry
// (<services/io/display/compact_text_accessor.hpp>).

#include <cstddef>
#include <string>

#include <services/export.hpp>

namespace io {

struct DisplayContract;  // services/io/printutil/printutil.hpp

class SERVICES_API CompactTextAccessible {
  public:
    CompactTextAccessible(std::size_t index, std::size_t count) : fIndex(index), fCount(count) {}
    virtual ~CompactTextAccessible();

    virtual void reset() { fIndex = 0; }
    virtual bool isValid() const { return fIndex < fCount; }
    // No check: a caller tests isValid first.
    virtual void advance() { ++fIndex; }
    // The text of the current element.
    virtual std::u16string getText() const = 0;
    // How the texts are fitted and delimited.
    virtual const DisplayContract& getDisplayContract() const = 0;
    virtual std::size_t size() const { return fCount; }

  protected:
    std::size_t fIndex;
    std::size_t fCount;
};

}  // namespace io
