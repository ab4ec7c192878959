/*
 * Builds the standard contract for showing a container in square brackets, with desktop use,
 * interrupt state and window width read afresh at each call.
 */
#include <services/io/printutil/container_display_contract.hpp>

#include <services/io/text/hotlinks.hpp>
#include <services/io/settings/display_settings.hpp>
#include <ut/interrupt.hpp>

namespace services::io::impl {

ContainerDisplayContract makeStandardContainerDisplayContract(PrintFormat format) {
    ContainerDisplayContract c;
    c.displayKind = 0;
    c.usesDesktop = doesORVANEUseDesktop();
    c.extraFlag5 = true;
    c.printFormat = format;
    c.formatSpacing = FormatSpacingLoose;
    c.interruptState = utGetInterruptState();
    c.windowColumns = ioGetNumWindowColumns();
    c.openDelimiter = u"[";
    c.closeDelimiter = u"]";
    c.elementSeparator = u" ";
    // Lengths come from the texts set just above, so they must follow them; here each is 1.
    c.openDelimiterLength = c.openDelimiter.size();
    c.closeDelimiterLength = c.closeDelimiter.size();
    c.elementSeparatorWidth = static_cast<double>(c.elementSeparator.size());
    return c;
}

}  // namespace services::io::impl
