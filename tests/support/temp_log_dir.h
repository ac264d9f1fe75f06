// TempLogDir: points the engine log at a fresh private directory with a fixed clock
// (2026-01-14 09:30:12) for the lifetime of the object, then removes the directory.
#ifndef QRELL_TEST_SUPPORT_TEMP_LOG_DIR_H
#define QRELL_TEST_SUPPORT_TEMP_LOG_DIR_H

#include <filesystem>
#include <string>
#include <vector>

namespace qrtest {

class TempLogDir {
public:
    TempLogDir();
    ~TempLogDir();
    TempLogDir(const TempLogDir &) = delete;
    TempLogDir &operator=(const TempLogDir &) = delete;

    // A scratch directory next to the log directory (for link targets and the like).
    const std::filesystem::path &root() const { return root_; }
    const std::filesystem::path &dir() const { return dir_; }
    // The log file numbered n of the fixed second.
    std::filesystem::path file(int n) const;
    // The names in the log directory, sorted.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path root_;
    std::filesystem::path dir_;
};

// The header line of a message written at the fixed time.
std::string log_header(const std::string &title);
std::string read_file(const std::filesystem::path &path);
void write_file(const std::filesystem::path &path, const std::string &text);

} // namespace qrtest

#endif
