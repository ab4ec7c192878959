#pragma once

// The platform memory manager as far as callers can ask it: which of its
// features are on, and the process's aligned heap.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <platform/api.hpp>

namespace foundation::core::mem {

class KQ_PLATFORM_API manager {
  public:
    // One feature of the manager: a name and whether it is on. Features are
    // facts of this process, fixed when it starts.
    class KQ_PLATFORM_API feature {
      public:
        enum type : int {
            system_heap = 0,     // allocations are served by the C runtime's heap
            sanitizer_heap = 1,  // allocations are served by the address sanitizer's heap
        };

        virtual ~feature();
        virtual std::string name() const = 0;
        explicit operator bool() const noexcept { return fOn; }

      protected:
        explicit feature(bool on) noexcept : fOn(on) {}
        feature(const feature&) = delete;
        feature& operator=(const feature&) = delete;

      private:
        bool fOn;
    };

    manager() = delete;

    // Every feature kind, in the manager's order.
    static std::vector<feature::type> get_feature_types();
    // The feature of that kind; std::invalid_argument for a value that is
    // not one of the kinds.
    static const feature& get_feature(feature::type kind);
};

// The aligned heap: blocks aligned to alignment(), which is the larger of
// the C runtime's own alignment (alignof(std::max_align_t)) and the
// processor's data-cache line, so that blocks never share a line.
class KQ_PLATFORM_API aligned_heap {
  public:
    static aligned_heap& instance();

    virtual ~aligned_heap();
    virtual std::uint64_t alignment() const noexcept;
    // A block of at least `size` bytes (a distinct block for 0);
    // std::bad_alloc when there is no memory.
    virtual void* allocate(std::size_t size);
    // Gives back a block of allocate (null is ignored).
    virtual void deallocate(void* block) noexcept;

  protected:
    aligned_heap();
    aligned_heap(const aligned_heap&) = delete;
    aligned_heap& operator=(const aligned_heap&) = delete;

  private:
    std::size_t fAlignment;
};

}  // namespace foundation::core::mem
