/*
 * Fetches entries of the loaded resource file, either as raw copies or, for engine resources,
 * checked and decoded. GetIracResource reads the raw entry, lets CIRAC judge it, and frees it once
 * the result is made.
 */
#include "core/rsc_dll.h"

#include "core/engine_services.h"
#include "core/irac_adapter.h"
#include "qre_resource.h"

CRscDLL::CRscDLL(const char *const *names, int32_t count) : CDLL(names, count), m_pIRAC(nullptr) {}

CRscDLL::~CRscDLL() = default;

void *CRscDLL::GetResource(int32_t id, int32_t type)
{
    return qre_FindResource(static_cast<uint16_t>(id), static_cast<uint16_t>(type));
}

void *CRscDLL::GetIracResource(int32_t id, int32_t type, unsigned *out_size, int decompress)
{
    // Cleared first, so a missing or rejected entry reports size 0 with its null.
    if (out_size != nullptr) *out_size = 0;
    const uint16_t entry = static_cast<uint16_t>(id);
    const uint16_t kind = static_cast<uint16_t>(type);
    uint32_t size = 0;
    void *raw = qre_GetResource(entry, kind, &size);
    if (raw == nullptr) return nullptr;
    const void *data = qre_LockResource(raw);
    void *result = nullptr;
    if (CIRAC::StoredResourceUsable(entry, kind, data, size)) {
        result = m_pIRAC != nullptr ? m_pIRAC->GetIracResource(data, size, out_size, decompress)
                                    : CIRAC::DecodeWithoutAdapter(data, size, out_size, decompress);
    }
    qre_FreeResource(raw);
    return result;
}

int CRscDLL::FreeIracResource(void *block)
{
    // The route follows the adapter registered now, not the one present at the fetch.
    return m_pIRAC != nullptr ? m_pIRAC->FreeIracResource(block) : Mem_Free(block);
}
