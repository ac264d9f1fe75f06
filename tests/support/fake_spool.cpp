/*
 * Records the data a host spool function is given, sending the static callback on to the object
 * passed as its parameter.
 */
#include "support/fake_spool.h"

namespace qrtest {

int32_t FakeSpool::spool(void *param, const uint8_t *data, uint32_t len)
{
    return static_cast<FakeSpool *>(param)->call(data, len);
}

int32_t FakeSpool::call(const uint8_t *data, uint32_t len)
{
    // Noted before the failure check, so refused calls keep their length while their bytes are
    // dropped.
    offered_.push_back(len);
    if (failures_.next()) return 0;
    bytes_.insert(bytes_.end(), data, data + len);
    calls_.emplace_back(data, data + len);
    return report_value_ != 0 ? report_value_ : static_cast<int32_t>(len);
}

void FakeSpool::clear()
{
    bytes_.clear();
    calls_.clear();
    offered_.clear();
}

} // namespace qrtest
