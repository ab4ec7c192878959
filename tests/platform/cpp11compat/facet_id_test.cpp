// This file includes none of the library's headers, so it makes its own
// instances of the char16_t facet ids and stream templates, as code in other
// libraries may. The facets in the library's locale must still be found:
// the facet ids are one object across the process.

#include <locale>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace foundation::core::io {
const std::locale& utf16_locale();
}

namespace {

TEST(Utf16FacetIds, FacetsOfTheLibraryLocaleAreFoundFromAnotherModule) {
    const std::locale& loc = foundation::core::io::utf16_locale();
    EXPECT_TRUE(std::has_facet<std::ctype<char16_t>>(loc));
    EXPECT_TRUE(std::has_facet<std::numpunct<char16_t>>(loc));
    EXPECT_TRUE(std::has_facet<std::num_put<char16_t>>(loc));
    EXPECT_TRUE(std::has_facet<std::num_get<char16_t>>(loc));
    EXPECT_EQ(std::use_facet<std::numpunct<char16_t>>(loc).decimal_point(), u'.');

    std::basic_ostringstream<char16_t> out;
    out.imbue(loc);
    out << 42 << u' ' << 2.5 << u' ' << std::boolalpha << true << std::endl;
    EXPECT_EQ(out.str(), u"42 2.5 true\n");

    std::basic_istringstream<char16_t> in(u" 17 -0.125");
    in.imbue(loc);
    int i = 0;
    double d = 0;
    in >> i >> d;
    EXPECT_EQ(i, 17);
    EXPECT_EQ(d, -0.125);
}

}  // namespace
