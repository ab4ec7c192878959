#include "services/io/text/window_metrics.hpp"

#include <atomic>

#include <services/io/text_window.hpp>

namespace {
std::atomic<unsigned> gColumns{80};
std::atomic<unsigned> gRows{25};
}  // namespace

namespace services::io {

void setTextWindowSize(unsigned columns, unsigned rows) {
    if (columns != 0) {
        gColumns.store(columns, std::memory_order_relaxed);
    }
    if (rows != 0) {
        gRows.store(rows, std::memory_order_relaxed);
    }
}

namespace detail {

unsigned textWindowColumns() {
    return gColumns.load(std::memory_order_relaxed);
}

unsigned textWindowRows() {
    return gRows.load(std::memory_order_relaxed);
}

bool textUse80Columns() {
    return false;
}

std::uint64_t textTabSize() {
    return 4;
}

}  // namespace detail
}  // namespace services::io
