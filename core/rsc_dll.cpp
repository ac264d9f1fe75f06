#include "core/rsc_dll.h"

#include "qre_resource.h"

CRscDLL::CRscDLL(const char *const *names, int32_t count) : CDLL(names, count), m_pIRAC(nullptr) {}

CRscDLL::~CRscDLL() = default;

void *CRscDLL::GetResource(int32_t id, int32_t type)
{
    return qre_FindResource(static_cast<uint16_t>(id), static_cast<uint16_t>(type));
}
