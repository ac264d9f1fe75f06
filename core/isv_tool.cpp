/*
 * Names a printer's three calibration files, has the port tool write them and reloads them on
 * request. ConnectPrinter comes first: it makes the tool binding, sets the names and opens the
 * port, and the Get methods then pass that port and one name each to the tool. The job side can
 * call CreateFilePathName alone and open the files without a tool. Tool codes are turned into zero
 * or negative results on the way out.
 */
#include "core/isv_tool.h"

#include <cstdio>
#include <cstring>

#include "core/engine_api.h"
#include "core/isvtool_dll.h"

namespace {

// The calibration files are opened by name, so only a plain file name may reach the directory.
bool PlainFileName(const char *name)
{
    return name[0] != '\0' && name[0] != '-' && std::strchr(name, '/') == nullptr && std::strstr(name, "..") == nullptr;
}

// dir + "/" + name + suffix into out; false when it does not fit.
bool Compose(char (&out)[CISVTool::kPathSize], const char *dir, const char *name, const char *suffix)
{
    const int n = std::snprintf(out, sizeof out, "%s/%s%s", dir, name, suffix);
    // snprintf returns the uncut length, so 259 characters fit and 260 would lose the last one to
    // the terminator.
    return n > 0 && static_cast<size_t>(n) < sizeof out;
}

} // namespace

CISVTool::~CISVTool()
{
    // The port is closed through the binding, so this must happen before the binding is deleted.
    if (port_ != nullptr) dll_->ISVTool_ClosePort(port_);
    delete dll_;
}

// With a directory of 200 characters a printer name may have 54, since 200 + 1 + 54 + 4 is 259;
// one more is refused.
bool CISVTool::NamesAllowed(const char *printer_name, const char *directory)
{
    if (printer_name == nullptr || directory == nullptr || directory[0] != '/' || qr::HasDotDotStep(directory) ||
        !PlainFileName(printer_name))
        return false;
    // Every suffix is four bytes; the name ends with its zero.
    return std::strlen(directory) + 1 + std::strlen(printer_name) + 4 < static_cast<size_t>(kPathSize);
}

int CISVTool::CreateFilePathName(const char *printer_name, const char *directory)
{
    const bool ok = NamesAllowed(printer_name, directory) && Compose(cid_name_, directory, printer_name, ".HC1") &&
                    Compose(ims_name_, directory, printer_name, ".CA1") &&
                    Compose(rc_name_, directory, printer_name, ".BZ1");
    if (!ok) {
        // A refused request must not leave an earlier printer's files to be read.
        cid_name_[0] = ims_name_[0] = rc_name_[0] = '\0';
        return 0;
    }
    return 1;
}

int CISVTool::Reload(CFILECTRL &file, const char *name)
{
    // Closing comes first, so after a refused name the previous file's data is not left loaded.
    file.Close();
    if (name[0] == '\0') return 0;
    return file.Open(name);
}

int CISVTool::ConnectPrinter(const tag_CalibDataReq_1 *request)
{
    if (request == nullptr) return kToolFailed;
    // The binding is kept for later requests, so the tool directory of the first successful one
    // stays in force.
    if (dll_ == nullptr) {
        try {
            dll_ = new CISVTOOLDLL(request->lpszToolDirectory);
        } catch (...) {
            return kToolFailed;
        }
    }
    if (CreateFilePathName(request->lpszPrinterName, request->lpszCalibDirectory) == 0) return kToolFailed;
    return ConvertISVToolError(dll_->ISVTool_OpenPort(&port_, request->lpszPrinterName, request->nConnection));
}

// The three Get methods differ only in the tool function and the file name, so both are passed in
// and the checks are made once.
int CISVTool::WriteFile(int32_t (CISVTOOLDLL::*request)(void *, const char *), const char *name)
{
    if (dll_ == nullptr) return kToolFailed;
    return ConvertISVToolError((dll_->*request)(port_, name));
}

int CISVTool::GetCidData()
{
    return WriteFile(&CISVTOOLDLL::ISVTool_GetCidData, cid_name_);
}

int CISVTool::GetImsData()
{
    return WriteFile(&CISVTOOLDLL::ISVTool_GetImsData, ims_name_);
}

int CISVTool::GetHeadData()
{
    return WriteFile(&CISVTOOLDLL::ISVTool_GetHeadData, rc_name_);
}

int CISVTool::ConvertISVToolError(int code)
{
    if (code == 0 || code == 8 || code == 14) return 0;
    // Handled apart because the general rule would give -20000; code 5, for example, becomes
    // -10005.
    if (code == 10000) return -10000;
    return -(code + 10000);
}

int ConvertISVTool_Error(int status)
{
    // Differs from ConvertISVToolError for codes not listed: 2 gives 0 here but -10002 there, so
    // the two cannot be interchanged.
    switch (status) {
    case 1: return -10001;
    case 3: return -10003;
    case 4: return -10004;
    case 5:
    case 100: return -10005;
    case 6: return -10006;
    case 7: return -10007;
    case 11: return -10011;
    case 127: return -10127;
    case 10000: return -10000;
    default: return 0;
    }
}
