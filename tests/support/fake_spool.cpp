#include "support/fake_spool.h"

namespace qrtest {

int FakeSpool::spool(void *param, char *data, unsigned len)
{
    return static_cast<FakeSpool *>(param)->call(data, len);
}

int FakeSpool::call(char *data, unsigned len)
{
    offered_.push_back(len);
    if (failures_.next()) return 0;
    unsigned take = (take_limit_ != 0 && len > take_limit_) ? take_limit_ : len;
    const auto *p = reinterpret_cast<const uint8_t *>(data);
    bytes_.insert(bytes_.end(), p, p + take);
    calls_.emplace_back(p, p + take);
    return report_value_ != 0 ? report_value_ : static_cast<int>(take);
}

void FakeSpool::clear()
{
    bytes_.clear();
    calls_.clear();
    offered_.clear();
}

} // namespace qrtest
