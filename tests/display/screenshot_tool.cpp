// qor-screenshot DISPLAY X Y WIDTH HEIGHT FILE.png: writes that part of the
// screen of an X display as a PNG (for the README's picture and for looking
// at what a display test saw).

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "x_tools.h"

int main(int argc, char** argv) {
    if (argc != 7) {
        std::cerr << "usage: qor-screenshot DISPLAY X Y WIDTH HEIGHT FILE.png\n";
        return 2;
    }
    try {
        const int x = std::stoi(argv[2]), y = std::stoi(argv[3]);
        const int width = std::stoi(argv[4]), height = std::stoi(argv[5]);
        const wsl::bitmap shot =
            display_test::screenshot(argv[1], wsl::rect_of_size(x, y, width, height));
        std::string error;
        if (!shot.save_png(argv[6], error)) {
            std::cerr << "qor-screenshot: " << error << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "qor-screenshot: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
