// The calibration files of one printer, "PRN", in a directory of their own: while an object lives,
// the calibration request values PrinterName and DirectoryPath name that printer and directory, as
// a calibration request would have left them, so a job that starts then reads these files.
#ifndef QRELL_TEST_SUPPORT_PRINTER_CALIBRATION_FILES_H
#define QRELL_TEST_SUPPORT_PRINTER_CALIBRATION_FILES_H

#include <filesystem>
#include <string>

#include "support/byte_writer.h"

namespace qrtest {

class PrinterCalibrationFiles {
public:
    // `tag` names the directory (with the process id) under the temporary directory.
    explicit PrinterCalibrationFiles(const std::string &tag);
    ~PrinterCalibrationFiles();
    PrinterCalibrationFiles(const PrinterCalibrationFiles &) = delete;
    PrinterCalibrationFiles &operator=(const PrinterCalibrationFiles &) = delete;

    // The printer's file with that suffix (".BZ1" raster calibration, ".CA1" IMS, ".HC1" ids).
    void write(const char *suffix, const Bytes &bytes) const;
    void remove(const char *suffix) const;

private:
    std::filesystem::path dir_;
    std::string dir_text_;
    char printer_[4] = "PRN";
    char *saved_printer_ = nullptr;
    char *saved_directory_ = nullptr;
};

} // namespace qrtest

#endif
