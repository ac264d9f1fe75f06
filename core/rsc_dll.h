// CRscDLL: the job's access to its resource file. Linked-resource tables and the raster engine's
// resources are read through it; the raster-engine adapter registers itself here so that engine
// resources can be decompressed on their way out.
#ifndef QRELL_CORE_RSC_DLL_H
#define QRELL_CORE_RSC_DLL_H

#include <cstdint>

#include "core/cdll.h"

class CIRAC;

class CRscDLL : public CDLL {
public:
    // The job options' resource-file list and its length.
    CRscDLL(const char *const *names, int32_t count);
    ~CRscDLL() override;

    // A new buffer with the entry's data (release it with qre_FreeResource), or null. Ids travel as
    // 16-bit values.
    void *GetResource(int32_t id, int32_t type);

    // The raster engine's resource: a new block owned by the caller (release it with
    // FreeIracResource) holding the entry decoded through the registered adapter when decompress
    // is set and the engine recognises a packed container, else a copy; its size goes to
    // out_size. Null for a missing, unreadable or unusable entry. Every fetch of an engine
    // resource takes this one path.
    void *GetIracResource(int32_t id, int32_t type, unsigned *out_size, int decompress);
    int FreeIracResource(void *block);

    void SetIRAC(CIRAC *irac) { m_pIRAC = irac; }
    CIRAC *GetIRAC() const { return m_pIRAC; }

private:
    CIRAC *m_pIRAC;
};

#endif
