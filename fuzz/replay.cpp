// Runs a fuzz target over its corpus without libFuzzer: every file given, and
// every file of every folder given, goes to LLVMFuzzerTestOneInput in turn. The
// target runs in a folder of its own, removed at the end. A finding aborts, as
// it does under libFuzzer; a corpus without files fails.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const auto& entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file()) paths.push_back(entry.path());
        } else if (fs::exists(argv[i])) {
            paths.emplace_back(argv[i]);
        } else {
            fprintf(stderr, "no corpus at %s\n", argv[i]);
            return 1;
        }
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> inputs;
    for (const fs::path& path : paths) {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            fprintf(stderr, "can't read %s\n", path.c_str());
            return 1;
        }
        std::ostringstream bytes;
        bytes << file.rdbuf();
        inputs.push_back(bytes.str());
    }
    if (inputs.empty()) {
        fprintf(stderr, "no corpus files\n");
        return 1;
    }

    const char* pTmp = getenv("TMPDIR");
    std::string folder = std::string(pTmp && *pTmp ? pTmp : "/tmp") + "/kesto_replay.XXXXXX";
    if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) {
        perror("replay folder");
        return 1;
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        fprintf(stderr, "%s\n", paths[i].c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(inputs[i].data()), inputs[i].size());
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    printf("%zu inputs run\n", inputs.size());
    return 0;
}
