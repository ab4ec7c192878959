// The client-capabilities builtin over the platform's store.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <capabilities/Capability.hpp>
#include <foundation/core/except/Exception.hpp>
#include <ovutil/capabilities_api/management.hpp>
#include <ox/matrix.hpp>
#include <services/state/capabilities.hpp>

using capabilities::Capability;
using capabilities::CapabilityList;
using ovutil::capabilities_api::management::fetchAndStoreClientCapabilities;
using services::state::management::builtins::setClientCapabilitites;
using Names = std::vector<std::u16string>;

namespace {

// Makes a 1-by-N cell from raw array pointers, which are not destroyed here after they are put in.
matrix::array_ptr cellOf(const std::vector<matrix::array_ptr::pointer>& elements) {
    matrix::array_ptr cell(oxCreateCellMatrix(1, elements.size()));
    for (std::size_t i = 0; i < elements.size(); ++i) {
        oxSetCell(cell.get(), i, elements[i]);
    }
    return cell;
}

// The store offers only an exchange, so reading means swapping in an empty list and then putting
// the old one back. The store is empty for a moment in between, which is fine only while no other
// thread uses it.
CapabilityList peekStore() {
    const CapabilityList now = fetchAndStoreClientCapabilities(CapabilityList());
    fetchAndStoreClientCapabilities(now);
    return now;
}

CapabilityList listOf(std::initializer_list<Capability> items) {
    CapabilityList list;
    for (Capability c : items) {
        list |= c;
    }
    return list;
}

Names namesIn(const oxArray* cell) {
    Names names;
    for (std::size_t i = 0; i < oxGetNumberOfElements(cell); ++i) {
        names.push_back(matrix::get_ustring(oxGetCell(cell, i)));
    }
    return names;
}

// Calls the builtin with one input and `nlhs` outputs; output 1, if made.
matrix::array_ptr call(int nlhs, const oxArray* input, int nrhs = 1) {
    matrix::array_ptr out[1];
    // Two entries let a test pass nrhs as 1 or 2 with the same array. The output slot starts null,
    // so a null result means the builtin made no output.
    const oxArray* prhs[2] = {input, input};
    setClientCapabilitites(nlhs, out, nrhs, prhs);
    return std::move(out[0]);
}

}  // namespace

TEST(ClientCapabilities, NoInputReadsTheStoreAndLeavesIt) {
    fetchAndStoreClientCapabilities(listOf({Capability::Debugging, Capability::LocalClient}));
    matrix::array_ptr out[1];
    setClientCapabilitites(1, out, 0, nullptr);
    ASSERT_NE(out[0], nullptr);
    EXPECT_EQ(oxGetClassID(out[0].get()), oxCELL_CLASS);
    // The names do not come back in the order they were listed when stored.
    EXPECT_EQ(namesIn(out[0].get()), (Names{u"LocalClient", u"Debugging"}));
    EXPECT_EQ(peekStore(), listOf({Capability::Debugging, Capability::LocalClient}));
}

TEST(ClientCapabilities, CellInputStoresAndReturnsThePreviousSet) {
    fetchAndStoreClientCapabilities(listOf({Capability::WebWindows}));
    // The unknown name in the middle is skipped without an error, and both narrow and UTF-16
    // strings are accepted.
    matrix::array_ptr names = cellOf({oxCreateString("ModalDialogs"), oxCreateString("NoSuchThing"),
                                      oxCreateString(u"Hyperlinks")});
    matrix::array_ptr out = call(1, names.get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(namesIn(out.get()), Names{u"WebWindows"});
    EXPECT_EQ(peekStore(), listOf({Capability::ModalDialogs, Capability::Hyperlinks}));
}

TEST(ClientCapabilities, CellInputWithoutOutputStoresOnly) {
    matrix::array_ptr names = cellOf({oxCreateString("LocalClient")});
    EXPECT_EQ(call(0, names.get()), nullptr);
    EXPECT_EQ(peekStore(), listOf({Capability::LocalClient}));
}

TEST(ClientCapabilities, OnlyUnknownOrEmptyStoresTheEmptySet) {
    fetchAndStoreClientCapabilities(listOf({Capability::LocalClient}));
    // Names are case-sensitive, so this one is unknown and the stored set becomes empty.
    matrix::array_ptr unknown = cellOf({oxCreateString("localclient")});
    call(0, unknown.get());
    EXPECT_TRUE(peekStore().empty());
    fetchAndStoreClientCapabilities(listOf({Capability::LocalClient}));
    // A 0-by-0 cell is still a cell: it clears the store, whereas input that is not a cell leaves
    // it unchanged.
    matrix::array_ptr empty(oxCreateCellMatrix(0, 0));
    matrix::array_ptr out = call(1, empty.get());
    EXPECT_EQ(namesIn(out.get()), Names{u"LocalClient"});
    EXPECT_TRUE(peekStore().empty());
}

TEST(ClientCapabilities, NonCellInputIsTheCallWithoutInput) {
    fetchAndStoreClientCapabilities(listOf({Capability::NativeWindows}));
    // The text is a valid capability name, which shows that the type of the input decides and not
    // its content. With no outputs requested nothing is returned, and a second input makes no
    // difference.
    matrix::array_ptr text(oxCreateString("LocalClient"));
    EXPECT_EQ(call(0, text.get()), nullptr);
    matrix::array_ptr out = call(1, text.get(), 2);
    EXPECT_EQ(namesIn(out.get()), Names{u"NativeWindows"});
    EXPECT_EQ(peekStore(), listOf({Capability::NativeWindows}));
}

TEST(ClientCapabilities, ElementThatIsNotTextLeavesTheStoreAlone) {
    fetchAndStoreClientCapabilities(listOf({Capability::NativeWindows}));
    // The valid name comes first, so a builtin that stored names while still converting them would
    // change the store before reaching the number.
    matrix::array_ptr names = cellOf({oxCreateString("LocalClient"), oxCreateDoubleScalar(3)});
    try {
        call(1, names.get());
        FAIL() << "no error";
    } catch (const foundation::core::except::IMsgIDException& e) {
        EXPECT_EQ(e.get_error_id(), "ORVANE:string:MustBeStringScalarOrCharacterVector");
    }
    // A 2-by-1 character array has the right class but is not a row of text, so it must be refused
    // as well.
    matrix::array_ptr column(oxCreateCharArray(2, std::array<std::size_t, 2>{2, 1}.data()));
    // The column is still owned by its own pointer, so the cell is given a duplicate.
    matrix::array_ptr withColumn = cellOf({oxDuplicateArray(column.get())});
    EXPECT_THROW(call(0, withColumn.get()), foundation::core::except::IMsgIDException);
    EXPECT_EQ(peekStore(), listOf({Capability::NativeWindows}));
}
