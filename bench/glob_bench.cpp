// The recursive glob "**/*.q" and a flat listing, beside their peers in the
// same run: find -name '*.q' (also printing each match's size and time, as
// the glob's records carry them), std::filesystem::recursive_directory_iterator
// with the same filter, and ls -f. The trees come from bench/make_glob_tree;
// KQ_BENCH_TREE names their folder.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fl/i18n/convert.hpp>
#include <services/filesystem/dir_list.hpp>
#include <ut/malloc.hpp>

namespace {

// canonical() makes the path absolute and resolves links, and it throws when the folder does not
// exist. An unset variable gives an empty string, which ready() tests for.
std::string treeRoot() {
    const char* root = std::getenv("KQ_BENCH_TREE");
    return root ? std::filesystem::canonical(root).string() : std::string();
}

// Callers return at once on false: with an empty root their paths would become "/tree" and "/flat"
// at the top of the file system.
bool ready(benchmark::State& state) {
    if (treeRoot().empty()) {
        state.SkipWithError("set KQ_BENCH_TREE (bench/make_glob_tree builds the trees)");
        return false;
    }
    return true;
}

void BM_RecursiveGlob(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const foundation::storage::vfs::AbsoluteIRI folder(u"file://" +
                                                       fl::i18n::to_ustring(treeRoot() + "/tree"));
    std::size_t found = 0;
    for (auto _ : state) {
        // A new vector for each pass keeps found to one pass's matches; its growth and release are
        // part of the time.
        std::vector<FileNameWithStatLight> entries;
        ioGetDirListRecursive(folder, u"**/*.q", entries, u"", false, nullptr, u"");
        found = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["files"] = static_cast<double>(found);
}
BENCHMARK(BM_RecursiveGlob)->Unit(benchmark::kMillisecond);

void BM_FindName(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    // The single quotes keep the shell from expanding *.q itself, so the pattern reaches find as
    // written. std::system starts a shell on each pass, and that start is in the measured time.
    const std::string command = "find '" + treeRoot() + "/tree' -name '*.q' >/dev/null";
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::system(command.c_str()));
    }
}
BENCHMARK(BM_FindName)->Unit(benchmark::kMillisecond);

// The peer that reads what the glob's records carry: each match's size and
// last-modified time.
void BM_FindPrintf(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    // The doubled backslash leaves \n in the command for find's own -printf to turn into a line
    // end.
    const std::string command =
        "find '" + treeRoot() + "/tree' -name '*.q' -printf '%s %T@\\n' >/dev/null";
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::system(command.c_str()));
    }
}
BENCHMARK(BM_FindPrintf)->Unit(benchmark::kMillisecond);

void BM_StdRecursiveIterator(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const std::filesystem::path root = treeRoot() + "/tree";
    std::size_t found = 0;
    for (auto _ : state) {
        // Reset for each pass, otherwise the counter would grow with the number of iterations and
        // could not be set beside the glob's.
        found = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            // Only the name is tested, so a folder called x.q counts too, as it does for the find
            // commands, which give no -type.
            if (e.path().extension() == ".q") {
                ++found;
            }
        }
    }
    state.counters["files"] = static_cast<double>(found);
}
BENCHMARK(BM_StdRecursiveIterator)->Unit(benchmark::kMillisecond);

void BM_FlatListing(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    const std::u16string folder = fl::i18n::to_ustring(treeRoot() + "/flat");
    for (auto _ : state) {
        // The call hands back two blocks, the listing and the modes. Both are freed within the
        // pass, so memory does not pile up over the iterations and the release is timed.
        unsigned short* modes = nullptr;
        char16_t* block = ioGetDirListWithModes(folder, &modes);
        benchmark::DoNotOptimize(block);
        utFree(block);
        utFree(modes);
    }
}
BENCHMARK(BM_FlatListing)->Unit(benchmark::kMillisecond);

void BM_LsF(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    // -f lists entries in directory order without sorting, which leaves little beyond reading the
    // folder.
    const std::string command = "ls -f '" + treeRoot() + "/flat' >/dev/null";
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::system(command.c_str()));
    }
}
BENCHMARK(BM_LsF)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
