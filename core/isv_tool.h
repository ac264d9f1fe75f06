// CISVTool: the printer's calibration files (".HC1" correction IDs, ".CA1" IMS calibration, ".BZ1"
// raster calibration) named after the printer and the calibration directory, and the port tool
// that writes them.
#ifndef QRELL_CORE_ISV_TOOL_H
#define QRELL_CORE_ISV_TOOL_H

#include <cstdint>

#include "core/file_ctrl.h"
#include "qrell_records.h"

class CISVTOOLDLL;

class CISVTool {
public:
    static constexpr int kPathSize = 260;
    static constexpr int kToolFailed = -10;

    CISVTool() = default;
    virtual ~CISVTool();
    CISVTool(const CISVTool &) = delete;
    CISVTool &operator=(const CISVTool &) = delete;

    // The one rule for a printer name and calibration directory, at the calibration request (which
    // hands them to the tool) and at the job (which names the files from them): both present, the
    // directory absolute without a ".." step, the printer name a plain file name (not empty, no "/"
    // or "..", no leading "-"), and every file name directory + "/" + printer name + suffix within
    // 260 bytes.
    static bool NamesAllowed(const char *printer_name, const char *directory);

    // Names the three files directory + "/" + printer name + suffix; 1, or 0 (no names) when the
    // names break the rule above.
    int CreateFilePathName(const char *printer_name, const char *directory);

    // Each closes and reloads one file; 1 when it was loaded.
    int OpenCidFile() { return Reload(cid_file_, cid_name_); }
    int OpenIMSFile() { return Reload(ims_file_, ims_name_); }
    int OpenRCFile() { return Reload(rc_file_, rc_name_); }

    // Makes the tool binding when there is none and opens the port to the request's printer;
    // -10 when the binding or the file names cannot be made.
    int ConnectPrinter(const tag_CalibDataReq_1 *request);
    // Each asks the tool to write one file; -10 without a tool.
    int GetCidData();
    int GetImsData();
    int GetHeadData();

    // The port tool's code: 0, 8 and 14 are success; 10000 gives -10000; c gives -(c + 10000).
    static int ConvertISVToolError(int code);

    const char *CidFileName() const { return cid_name_; }
    const char *IMSFileName() const { return ims_name_; }
    const char *RCFileName() const { return rc_name_; }
    const CFILECTRL &CidFile() const { return cid_file_; }
    const CFILECTRL &IMSFile() const { return ims_file_; }
    const CFILECTRL &RCFile() const { return rc_file_; }
    void *Port() const { return port_; }

private:
    static int Reload(CFILECTRL &file, const char *name);
    int WriteFile(int32_t (CISVTOOLDLL::*request)(void *, const char *), const char *name);

    CISVTOOLDLL *dll_ = nullptr;
    void *port_ = nullptr;
    char cid_name_[kPathSize] = {};
    char ims_name_[kPathSize] = {};
    char rc_name_[kPathSize] = {};
    CFILECTRL cid_file_;
    CFILECTRL ims_file_;
    CFILECTRL rc_file_;
};

// The calibration tool program's exit status as a code of the calibration request: 1 -10001,
// 3 -10003, 4 -10004, 5 and 100 -10005, 6 -10006, 7 -10007, 11 -10011, 127 -10127,
// 10000 -10000; any other status is success (0).
int ConvertISVTool_Error(int status);

#endif
