// The printer name and calibration directory of the last calibration request. They are the
// caller's pointers, not copies; the job object reads them when a later job starts.
#ifndef QRELL_CORE_CALIB_REQUEST_H
#define QRELL_CORE_CALIB_REQUEST_H

extern "C" {
extern __attribute__((visibility("default"))) char *PrinterName;
extern __attribute__((visibility("default"))) char *DirectoryPath;
}

#endif
