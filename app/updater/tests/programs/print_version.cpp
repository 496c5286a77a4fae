// A stand-in for a new program in the updater's tests: with the print-version flag it prints
// the version in its slot, which a test rewrites in a copy to make another version.
#include <cstdio>

#include "quillmark/app/updater.hpp"

// volatile: read from the file as it stands, never folded into the code.
extern const volatile char updater_test_version_slot[40];
const volatile char updater_test_version_slot[40] = "updater-test-version-slot:0.2.0";

int main(int argc, char** argv) {
    if (argc != 2 || argv[1] != quillmark::app::print_version_flag) {
        return 3;
    }
    constexpr std::size_t prefix = sizeof "updater-test-version-slot:" - 1;
    for (std::size_t i = prefix; i < sizeof updater_test_version_slot; ++i) {
        if (updater_test_version_slot[i] == '\0') {
            break;
        }
        std::putchar(updater_test_version_slot[i]);
    }
    std::putchar('\n');
    return 0;
}
