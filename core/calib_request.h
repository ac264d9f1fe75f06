// The printer name and calibration directory of the last calibration request, kept as the library's
// own copies; the job object reads them when a later job starts.
#ifndef QRELL_CORE_CALIB_REQUEST_H
#define QRELL_CORE_CALIB_REQUEST_H

#include <string>

extern "C" {
extern __attribute__((visibility("default"))) char *PrinterName;
extern __attribute__((visibility("default"))) char *DirectoryPath;
}

namespace qr {

// Makes copies of both names the values of PrinterName and DirectoryPath, releasing the copies of
// the request before; false, with nothing changed, when there is no memory for them.
bool KeepCalibNames(const char *printer, const char *directory);

// The names as a job starting now takes them (a null value stays null).
class CalibNames {
public:
    CalibNames();
    char *Printer() { return has_printer_ ? printer_.data() : nullptr; }
    char *Directory() { return has_directory_ ? directory_.data() : nullptr; }

private:
    std::string printer_, directory_;
    bool has_printer_ = false, has_directory_ = false;
};

} // namespace qr

#endif
