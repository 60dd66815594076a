// qor-skin-gen FOLDER: draws our default skin and writes it into FOLDER:
// "skin_data.txt", its bitmaps under "skin/", the logo "logo.bmp" and the
// pattern behind controls "cli-bk.bmp". The repository's data/ holds its
// output (regenerate with `qor-skin-gen data`); a test checks that the
// files there are exactly what it writes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sys/bmp_writer.h"
#include "tools/skin-gen/skin_lines.h"
#include "tools/skin-gen/skin_pictures.h"

namespace {

bool write_file(const std::filesystem::path& path, const void* bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::fprintf(stderr, "qor-skin-gen: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qor-skin-gen FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder / "skin", error);
    if (error) {
        std::fprintf(stderr, "qor-skin-gen: cannot make %s: %s\n", (folder / "skin").string().c_str(),
                     error.message().c_str());
        return 1;
    }
    const std::string text = skin_gen::skin_text();
    if (!write_file(folder / "skin_data.txt", text.data(), text.size())) return 1;
    for (const skin_gen::skin_picture& picture : skin_gen::skin_pictures()) {
        const std::vector<std::uint8_t> bytes = sys::encode_bmp(picture.image);
        if (!write_file(folder / picture.path, bytes.data(), bytes.size())) return 1;
    }
    return 0;
}
