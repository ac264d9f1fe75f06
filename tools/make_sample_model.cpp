// make_sample_model: writes the sample model resource file (the container the command-line host
// and the end-to-end tests use) to the path given on the command line.
#include <cstdio>

#include "remove_partial_output.h"
#include "support/sample_model.h"

namespace {

constexpr const char *kUsage = "usage: make_sample_model OUTPUT\n"
                               "Writes the sample model resource file to OUTPUT.\n";

} // namespace

int main(int argc, char **argv)
{
    const int answered = qrtool::answer_one_path_command_line(argc, argv, "make_sample_model", kUsage);
    if (answered >= 0) return answered;
    const qrtest::Bytes bytes = qrtest::sample_model_resource();
    std::FILE *out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make_sample_model: could not write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
