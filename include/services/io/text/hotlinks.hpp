#pragma once

// Help hyperlinks in command-window text, and what a writer of display text
// asks before it formats: are hyperlinks shown, is a desktop in use, which
// ellipsis does it draw.

#include <memory>
#include <string>
#include <tuple>

#include <ox/matrix_fwd.hpp>
#include <services/export.hpp>

namespace ovm {
class OVM;
}

// A link that opens the help pop-up of `topic`, around `text`, while a
// machine is active and hyperlinks are printed; otherwise `text` alone. The
// topic is quoted for the link's command (a single quote doubled); a topic
// holding a double quote, '<', '>' or a line end, or a text holding a closing
// anchor tag, gets no link: the text is returned alone.
SERVICES_API std::string ioCreateHelpHotlink(const std::string& text, const std::string& topic);
SERVICES_API std::u16string ioCreateHelpHotlink(const std::u16string& text,
                                                const std::u16string& topic);
// The same with the link text in bold.
SERVICES_API std::string ioCreateBoldHelpHotlink(const std::string& text, const std::string& topic);
SERVICES_API std::u16string ioCreateBoldHelpHotlink(const std::u16string& text,
                                                    const std::u16string& topic);

// The text with every anchor and strong markup replaced by its visible text.
SERVICES_API std::string ioStripHotLinks(const std::string& text);

// Whether a desktop front end shows the command window.
SERVICES_API bool doesORVANEUseDesktop();
SERVICES_API bool ioDoesORVANEUseJavaDesktop();
SERVICES_API bool ioORVANEDesktopInUse();

using svBuiltinOutputs = matrix::array_ptr;

// Builtins: no inputs, one logical output.
SERVICES_API void isDesktopInUseBuiltin(int nlhs, svBuiltinOutputs* plhs, int nrhs,
                                        const oxArray* prhs[]);
SERVICES_API bool isDesktopInUseBuiltin();
SERVICES_API void isHotlinksSupportedBuiltin(int nlhs, svBuiltinOutputs* plhs, int nrhs,
                                             const oxArray* prhs[]);
SERVICES_API bool isHotlinksSupportedBuiltin();

// The ellipsis of the front end in use and its width in columns, chosen at
// the first call: U+2026 (1 column) with a desktop, "..." (3) without.
SERVICES_API std::tuple<std::u16string, double> GetEllipsisCharacterInUse();

namespace services::io {

// Whether the current machine's output sink shows hyperlinks.
class SERVICES_API CommandWindowTraits {
  public:
    CommandWindowTraits() = default;
    CommandWindowTraits(const CommandWindowTraits&) = delete;
    CommandWindowTraits& operator=(const CommandWindowTraits&) = delete;

    // False without an active machine.
    virtual bool IsHotlinksSupported() noexcept;
    // The current machine; empty when there is none.
    virtual std::shared_ptr<ovm::OVM> GetCurrentVirtualMachine();
    virtual ~CommandWindowTraits();
};

// CommandWindowTraits().IsHotlinksSupported() of a fresh object.
SERVICES_API bool doesCommandWindowSupportHotlinks() noexcept;

}  // namespace services::io
