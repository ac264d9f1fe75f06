/*
 * Points the request globals PrinterName and DirectoryPath at strings the object itself holds, and
 * puts the earlier pointers back before it deletes the directory.
 */
#include "support/printer_calibration_files.h"

#include <unistd.h>

#include <fstream>

#include "qrell.h"

namespace qrtest {

PrinterCalibrationFiles::PrinterCalibrationFiles(const std::string &tag)
    : dir_(std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(::getpid())))
{
    std::filesystem::create_directories(dir_);
    dir_text_ = dir_.string();
    saved_printer_ = PrinterName;
    saved_directory_ = DirectoryPath;
    // Both globals now point into this object's members, so dir_text_ has to be filled before its
    // address is taken.
    PrinterName = printer_;
    DirectoryPath = dir_text_.data();
}

PrinterCalibrationFiles::~PrinterCalibrationFiles()
{
    PrinterName = saved_printer_;
    DirectoryPath = saved_directory_;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void PrinterCalibrationFiles::write(const char *suffix, const Bytes &bytes) const
{
    std::ofstream(dir_ / (std::string(printer_) + suffix), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PrinterCalibrationFiles::remove(const char *suffix) const
{
    std::filesystem::remove(dir_ / (std::string(printer_) + suffix));
}

} // namespace qrtest
