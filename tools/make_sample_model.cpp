// make_sample_model: writes the sample model resource file (the container the command-line host
// and the end-to-end tests use) to the path given on the command line.
//
// The file is written beside the path and renamed to it once complete: a failed write (a full
// device, a file-size limit) or SIGINT, SIGTERM or SIGHUP leaves no partial model, and a model
// already at the path stays as it was. Every message names the tool, the path and the reason.
#include <cstdio>

#include "remove_partial_output.h"
#include "support/sample_model.h"

namespace {

constexpr const char *kUsage = "usage: make_sample_model OUTPUT\n"
                               "Writes the sample model resource file to OUTPUT.\n";

int Fail(const char *path, const std::string &reason)
{
    std::fprintf(stderr, "make_sample_model: cannot write %s: %s\n", path, reason.c_str());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    const int answered = qrtool::answer_one_path_command_line(argc, argv, "make_sample_model", kUsage);
    if (answered >= 0) return answered;
    qrtool::remove_partial_outputs_on_signal();
    // The file is made before the model is built, so that a path it cannot write fails at once.
    qrtool::PartialOutput out;
    if (!out.open_replacing(argv[1])) return Fail(argv[1], out.error());
    const qrtest::Bytes bytes = qrtest::sample_model_resource();
    if (!out.write(bytes.data(), bytes.size()) || !out.commit()) return Fail(argv[1], out.error());
    return 0;
}
