// The texts the engine classes throw. Each is one object shared by every thrower, so a catcher may
// compare by text or by address; the engine API turns any of them into its generic failure code.
#ifndef QRELL_CORE_ENGINE_ERRORS_H
#define QRELL_CORE_ENGINE_ERRORS_H

// An argument, a record field or a combination of option bits the engine cannot work with.
inline constexpr const char *ENGINE_ILLEGAL_PARAMETER = "Illegal Parameter Exception";
// A required linked table or resource value is missing.
inline constexpr const char *ENGINE_LOAD_RESOURCE = "Load Resource Exception";
// A buffer could not be allocated.
inline constexpr const char *ENGINE_MEMORY_ALLOCATION = "Memory Allocation Exception";
// The host's spool function refused bytes.
inline constexpr const char *ENGINE_SPOOLER = "Spooler Exception";
// The page-language builder has no halftone code for the page.
inline constexpr const char *ENGINE_HT = "HT Exception";

#endif
