// Writes the files made from quillora-cli's option table at build time:
//   quillora-cli-docs completion OUT      the bash completion
//   quillora-cli-docs manual IN OUT       the manual page; IN's lines
//                                         `.\" steps` and `.\" options` become
//                                         the entries
#include "cli/CliOptionTable.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool Write(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::cerr << "quillora-cli-docs: cannot write " << path << '\n';
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "completion" && argc == 3) {
        return Write(argv[2], quillora::BashCompletion()) ? 0 : 1;
    }
    if (mode == "manual" && argc == 4) {
        std::ifstream in(argv[2], std::ios::binary);
        if (!in) {
            std::cerr << "quillora-cli-docs: cannot read " << argv[2] << '\n';
            return 1;
        }
        std::string page;
        std::string line;
        while (std::getline(in, line)) {
            if (line == ".\\\" steps") {
                page += quillora::ManualEntries(true);
            } else if (line == ".\\\" options") {
                page += quillora::ManualEntries(false);
            } else {
                page += line + '\n';
            }
        }
        return Write(argv[3], page) ? 0 : 1;
    }
    std::cerr << "usage: quillora-cli-docs completion OUT | manual IN OUT\n";
    return 2;
}
