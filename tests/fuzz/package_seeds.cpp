// Writes the package reader's seed corpus: packages with stored and
// deflated parts, debug information, escaping and external targets.

#include <fstream>
#include <string>
#include <vector>

#include "tests/services/container/container_support.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    using namespace containertest;
    // The part names vary in how the target is spelt: relative, with a leading slash, climbing
    // with "..", or a URL with no part behind it. One package names two generated-code parts, and
    // the last seed is a bare zip.
    const std::vector<std::string> seeds = {
        package({{kGeneratedCode, "code/gen.q"}}, {{"code/gen.q", "x = 1;\n"}}),
        package({{kGeneratedCode, "/g.q", false}, {kDebugInfo, "d.xml"}},
                {{"g.q", "y", false}, {"d.xml", "<d/>"}}),
        package({{kLiveCode, "live.q"}}, {{"live.q", "disp(1)\n"}}),
        package({{kGeneratedCode, "../x.q"}}, {{"x.q", "x"}}),
        package({{kGeneratedCode, "http://h/x.q", true}}, {}),
        package({{kGeneratedCode, "a.q"}, {kGeneratedCode, "b.q"}}, {{"a.q", "a"}, {"b.q", "b"}}),
        zipFile({{"a", std::string(3000, 'a')}}, 10),
    };
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        // No kind byte is put in front, since the package target takes its whole input as the
        // file. Each temporary stream closes at the end of its statement; the files are seed0 to
        // seed6.
        std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(i), std::ios::binary)
            << seeds[i];
    }
    return 0;
}
