#include "core/calib_request.h"

#include <cstring>
#include <mutex>
#include <new>

extern "C" {
char *PrinterName = nullptr;
char *DirectoryPath = nullptr;
}

namespace {

// A job start reads the names while a request on another thread may replace them.
std::mutex g_names_lock;
// The library's copies; a host may still point the exported names elsewhere itself.
char *g_printer_copy = nullptr;
char *g_directory_copy = nullptr;

char *Copy(const char *text)
{
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char *copy = new (std::nothrow) char[n];
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

} // namespace

namespace qr {

bool KeepCalibNames(const char *printer, const char *directory)
{
    char *printer_copy = Copy(printer);
    char *directory_copy = Copy(directory);
    if ((printer != nullptr && printer_copy == nullptr) || (directory != nullptr && directory_copy == nullptr)) {
        delete[] printer_copy;
        delete[] directory_copy;
        return false;
    }
    char *old_printer = nullptr, *old_directory = nullptr;
    {
        const std::lock_guard<std::mutex> hold(g_names_lock);
        old_printer = g_printer_copy;
        old_directory = g_directory_copy;
        g_printer_copy = PrinterName = printer_copy;
        g_directory_copy = DirectoryPath = directory_copy;
    }
    delete[] old_printer;
    delete[] old_directory;
    return true;
}

CalibNames::CalibNames()
{
    const std::lock_guard<std::mutex> hold(g_names_lock);
    if (PrinterName != nullptr) printer_ = PrinterName, has_printer_ = true;
    if (DirectoryPath != nullptr) directory_ = DirectoryPath, has_directory_ = true;
}

} // namespace qr
