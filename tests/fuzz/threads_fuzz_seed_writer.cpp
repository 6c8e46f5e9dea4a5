// Writes the threads_fuzz seeds of threads_fuzz_seeds.h into a directory,
// each file named for its row: run after the input layout or a row changes,
// then commit the files (the seed test fails until they match).
//   threads_fuzz_seed_writer tests/fuzz/corpus/threads
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "threads_fuzz_seeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    for (const ThreadsFuzzSeed& seed : threads_fuzz_seeds()) {
        std::string bytes;
        try {
            bytes = encode_threads_fuzz_input(seed.input);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", seed.name.c_str(), e.what());
            return 1;
        }
        std::ofstream out(directory / seed.name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "%s: cannot write into %s\n", seed.name.c_str(), directory.c_str());
            return 1;
        }
    }
    return 0;
}
