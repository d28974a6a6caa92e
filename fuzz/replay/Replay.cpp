// The fuzz targets' own main in the sanitizer build: each target there is a test that feeds its
// entry point the empty input and then every seed file (a folder's files in name order, sub-folders
// included), as libFuzzer does before it mutates. So every target links in the suite, and its
// checks and the sanitizers see the seeds. A path that holds no file fails: a target whose seeds
// moved would otherwise pass having checked nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> SeedFiles(const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        files.push_back(path);
        return files;
    }
    for (std::filesystem::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SEED_FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    // libFuzzer's first run, before any seed.
    std::uint8_t none = 0;
    LLVMFuzzerTestOneInput(&none, 0);
    std::size_t count = 0;
    for (int k = 1; k < argc; ++k) {
        const std::vector<std::filesystem::path> files = SeedFiles(argv[k]);
        if (files.empty()) {
            std::fprintf(stderr, "%s: no seed file in %s\n", argv[0], argv[k]);
            return 1;
        }
        for (const std::filesystem::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            if (!in.is_open()) {
                std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
                return 1;
            }
            const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++count;
        }
    }
    std::printf("%zu seed inputs replayed\n", count);
    return 0;
}
