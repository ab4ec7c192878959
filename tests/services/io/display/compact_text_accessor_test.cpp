// The per-machine registry of compact-text accessor factories and the
// default accessor over a value's "cellstr" texts.

#include <services/io/display/compact_text_accessor.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/class_info.hpp>
#include <ox/matrix.hpp>
#include <services/io/printutil/printutil.hpp>

#include "support/vm.hpp"

namespace {

using matrix::array_ptr;
using services::io::ContainerDisplayContract;

array_ptr object(const char* className) {
    return matrix::from_orvane(oxCreateObjectArray(oxOBJECT_CLASS, className, 0, nullptr));
}

// A cursor that names which factory made it.
class Named final : public io::CompactTextAccessible {
  public:
    // The cursor must have a size other than 0, because madeBy reads size 0 as the default
    // accessor.
    explicit Named(std::u16string name) : CompactTextAccessible(0, 1), fName(std::move(name)) {}
    std::u16string getText() const override { return fName; }
    const io::DisplayContract& getDisplayContract() const override {
        // The contract is returned by reference, so it is static and outlives the cursor.
        static const io::DisplayContract c{true, u"<", u">", true, false};
        return c;
    }

  private:
    std::u16string fName;
};

std::unique_ptr<io::CompactTextAccessible> first(const oxArray*, const ContainerDisplayContract&) {
    return std::make_unique<Named>(u"first");
}
std::unique_ptr<io::CompactTextAccessible> second(const oxArray*, const ContainerDisplayContract&) {
    return std::make_unique<Named>(u"second");
}

// Tells which factory answered for a class. The classes asked about have no cellstr method, so the
// default accessor comes back with size 0, while a Named cursor gives its own name. The temporary
// object array is gone once the cursor has been created, so the texts read afterwards must not
// depend on it.
std::u16string madeBy(const char* className) {
    const ContainerDisplayContract contract;
    const auto cursor = io::CompactTextAccessorFactory::createCompactTextAccessor(
        object(className).get(), contract);
    return cursor->size() == 0 ? u"default" : cursor->getText();
}

// Gives the class a cellstr method that returns a fresh array on each call. The function is
// captured by value, because the method stays registered after this helper has returned, and
// to_orvane hands the array over to the output slot.
void defineCellstr(const std::string& className, std::function<array_ptr()> result) {
    ox::defineMethod(className, "cellstr",
                     [result](const oxArray*, int, oxArray** out, int, const oxArray**) {
                         out[0] = matrix::to_orvane(result());
                     });
}

TEST(DisplayAccessors, RegisteredFactoriesByExactNameLastWins) {
    testsupport::ActiveVm vm;
    EXPECT_EQ(madeBy("Foo"), u"default");
    ioRegisterCompactTextAccessorFactory("Foo", &first);
    EXPECT_EQ(madeBy("Foo"), u"first");
    // Names are matched with their case, so the entry for "Foo" does not serve "foo".
    EXPECT_EQ(madeBy("foo"), u"default");
    ioRegisterCompactTextAccessorFactory("Foo", &second);
    EXPECT_EQ(madeBy("Foo"), u"second");
    // Registering a null factory takes the entry away; the lookup then falls back to the default
    // instead of calling null or returning to the first factory.
    ioRegisterCompactTextAccessorFactory("Foo", nullptr);
    EXPECT_EQ(madeBy("Foo"), u"default");
}

TEST(DisplayAccessors, EachMachineHasItsOwnRegistry) {
    {
        // The inner block ends the first machine before the second one starts, and the
        // registration must go with it.
        testsupport::ActiveVm one;
        ioRegisterCompactTextAccessorFactory("Foo", &first);
        EXPECT_EQ(madeBy("Foo"), u"first");
    }
    testsupport::ActiveVm other;
    EXPECT_EQ(madeBy("Foo"), u"default");
}

TEST(DisplayAccessors, WithoutAMachineLookupsGetTheDefault) {
    EXPECT_EQ(madeBy("Foo"), u"default");
    // Without a machine there is no registry to write to, so registering throws, while a lookup
    // simply finds no entry and uses the default.
    EXPECT_ANY_THROW(ioRegisterCompactTextAccessorFactory("Foo", &first));
}

TEST(DisplayAccessors, DefaultAccessorWalksTheCellstrTexts) {
    testsupport::ActiveVm vm;
    defineCellstr("Three", [] { return matrix::create_cell({"a", "bb", "ccc"}); });
    const ContainerDisplayContract contract;
    const array_ptr value = object("Three");
    const auto cursor =
        io::CompactTextAccessorFactory::createCompactTextAccessor(value.get(), contract);
    EXPECT_EQ(cursor->size(), 3u);
    std::vector<std::u16string> texts;
    // This is the intended walk: read while isValid, then advance. After the third text the
    // position is past the end, which isValid reports and getText tolerates.
    for (; cursor->isValid(); cursor->advance()) {
        texts.push_back(cursor->getText());
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"a", u"bb", u"ccc"}));
    EXPECT_FALSE(cursor->isValid());
    EXPECT_EQ(cursor->getText(), u"");  // past the end: the empty text
    // A cursor can be walked again; reset leads from past the end back to the first text.
    cursor->reset();
    EXPECT_TRUE(cursor->isValid());
    EXPECT_EQ(cursor->getText(), u"a");
    const io::DisplayContract& c = cursor->getDisplayContract();
    EXPECT_FALSE(c.delimitersInWidth);
    EXPECT_EQ(std::u16string(c.openingDelimiter), u"");
    EXPECT_EQ(std::u16string(c.closingDelimiter), u"");
    EXPECT_FALSE(c.fitToWidth);
    EXPECT_TRUE(c.truncate);
    defineCellstr("Other", [] { return matrix::create_cell({"x"}); });
    const array_ptr other = object("Other");
    // Comparing addresses rather than fields shows that default accessors of different classes
    // hand out one shared contract object, not a copy in each cursor.
    EXPECT_EQ(&io::CompactTextAccessorFactory::createCompactTextAccessor(other.get(), contract)
                   ->getDisplayContract(),
              &c);
}

TEST(DisplayAccessors, DefaultAccessorHasNoTextsWithoutACell) {
    testsupport::ActiveVm vm;
    // Only a cell counts as a source of texts. A char array and a string array are results of
    // another class, "Nothing" leaves its output unset, and "NoMethod" has no cellstr at all; each
    // case gives an empty cursor and no error.
    defineCellstr("Chars", [] { return matrix::create("abc"); });
    defineCellstr("Strings", [] {
        return matrix::detail::do_create_string_array({1, 2}, {u"a", u"b"});
    });
    ox::defineMethod("Nothing", "cellstr",
                     [](const oxArray*, int, oxArray**, int, const oxArray**) {});
    for (const char* name : {"Chars", "Strings", "Nothing", "NoMethod"}) {
        SCOPED_TRACE(name);
        const ContainerDisplayContract contract;
        const array_ptr value = object(name);
        const auto cursor =
            io::CompactTextAccessorFactory::createCompactTextAccessor(value.get(), contract);
        EXPECT_EQ(cursor->size(), 0u);
        EXPECT_FALSE(cursor->isValid());
        EXPECT_EQ(cursor->getText(), u"");
    }
}

TEST(DisplayAccessors, UnsetCellGivesTheEmptyText) {
    testsupport::ActiveVm vm;
    defineCellstr("Holes", [] {
        // Only index 1 is set, so index 0 stays an unset cell. It must still count towards the
        // size, or the texts would move up against the positions of the cell.
        array_ptr cell = matrix::from_orvane(oxCreateCellMatrix(1, 2));
        oxSetCell(cell.get(), 1, matrix::to_orvane(matrix::create("b")));
        return cell;
    });
    const ContainerDisplayContract contract;
    const array_ptr value = object("Holes");
    const auto cursor =
        io::CompactTextAccessorFactory::createCompactTextAccessor(value.get(), contract);
    // Asserted and not merely expected, since the lines below step through both positions.
    ASSERT_EQ(cursor->size(), 2u);
    EXPECT_EQ(cursor->getText(), u"");
    cursor->advance();
    EXPECT_EQ(cursor->getText(), u"b");
}

TEST(DisplayAccessors, ErrorsOfTheCellstrMethodReachTheCaller) {
    testsupport::ActiveVm vm;
    ox::defineMethod("Failing", "cellstr",
                     [](const oxArray*, int, oxArray**, int, const oxArray**) {
                         throw std::runtime_error("cellstr failed");
                     });
    const ContainerDisplayContract contract;
    const array_ptr value = object("Failing");
    // Unlike a class without the method, one whose method throws is not treated as having no
    // texts. The error comes out of the creation call, so cellstr runs there and not at the first
    // getText.
    EXPECT_THROW(io::CompactTextAccessorFactory::createCompactTextAccessor(value.get(), contract),
                 std::runtime_error);
}

}  // namespace
