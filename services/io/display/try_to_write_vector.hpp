#pragma once

// The compact one-line display of one array, one `write` per element kind:
// element pointers for dense kinds, densifying iterators for sparse ones.

#include <cmath>
#include <iterator>
#include <string>

#include <ox/matrix.hpp>
#include <services/io/display/compact_display.hpp>
#include <services/io/printutil/size_string.hpp>

#include "services/io/display/element_text.hpp"

namespace services::io {

class TryToWriteVector {
  public:
    TryToWriteVector(double availableWidth, PrintFormat format,
                     const ContainerDisplayContract* contract);

    // The whole element range of a typed view.
    template <class View>
    impl::CompactDisplayOutput operator()(const View* view) const {
        return write(view->begin(), view->end(), view);
    }

    // Each element's text is decided from the value at hand, so the work per
    // element does not depend on the array's length; the loop stops once
    // the full text is longer than the width.
    template <class It, class View>
    impl::CompactDisplayOutput write(It first, It last, const View* array) const;

    double availableWidth;
    PrintFormat format;
    std::u16string ellipsis;
    double ellipsisWidth;
    // The caller's; it outlives the call.
    const ContainerDisplayContract* contract;
};

template <class It, class View>
impl::CompactDisplayOutput TryToWriteVector::write(It first, It last, const View* array) const {
    impl::CompactDisplayOutput out;
    // Negative or NaN: nothing fits (NaN would never stop the loop).
    if (!(availableWidth >= 0)) {
        out.exceedsWidth = true;
        return out;
    }
    const bool severalElements = first != last && std::next(first) != last;
    const bool wholeOrNothing = contract->displayKind == 2;
    const std::u16string sizeText =
        ioSizeDisplay(matrix::as_array(array), format, true, wholeOrNothing);
    const double sizeLength = static_cast<double>(sizeText.size());
    const double separatorWidth = contract->elementSeparatorWidth;

    display_detail::ElementTexts& texts = display_detail::ElementTexts::ofThisThread();
    // The kept elements are always the first ones of the full text, so the
    // kept text is the full text's first keptSize units.
    display_detail::LineUnits full;
    std::size_t keptSize = 0;
    bool allKept = true;
    for (It it = first; it != last; ++it) {
        if (availableWidth < static_cast<double>(full.size())) {
            break;
        }
        if (it == first) {
            keptSize = texts.append(full, *it, format);
            continue;
        }
        full.append(u' ');
        const double length = static_cast<double>(texts.append(full, *it, format));
        if (!allKept) {
            continue;
        }
        double need = static_cast<double>(keptSize) + 1 + length;
        if (std::next(it) != last) {
            need += 1 + ellipsisWidth + 1 + separatorWidth + sizeLength;
        }
        if (availableWidth >= need) {
            keptSize = full.size();
        } else {
            allKept = false;
        }
    }

    const bool fullFits = availableWidth >= static_cast<double>(full.size());
    if (wholeOrNothing && !fullFits) {
        out.exceedsWidth = true;
        return out;
    }
    if (!severalElements || fullFits) {
        out.hasDisplayText = true;
        out.displayWidth = static_cast<double>(full.size());
        out.displayText = full.text();
        return out;
    }
    double shortenedWidth = static_cast<double>(keptSize);
    full.truncate(keptSize);
    if (!allKept) {
        full.append(u' ');
        full.append(ellipsis);
        full.append(u' ');
        shortenedWidth += ellipsisWidth + 2 + separatorWidth + sizeLength;
    }
    if (availableWidth >= shortenedWidth) {
        out.hasDisplayText = true;
        out.displayWidth = shortenedWidth;
        out.displayText = full.text();
        out.sizeText = sizeText.size() >= 2 ? sizeText.substr(1, sizeText.size() - 2) : sizeText;
        return out;
    }
    out.exceedsWidth = true;
    return out;
}

// The storage and class dispatch of the compact display.
impl::CompactDisplayOutput dispatchTryToWriteVector(const oxArray* array,
                                                    const TryToWriteVector& functor);

}  // namespace services::io
