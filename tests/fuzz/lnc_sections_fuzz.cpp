// The loss-nozzle compensation's resource sections as the model parser meets them: the sample
// model with its loss-nozzle model section and both unit sections of the mode replaced by the
// input, parsed for the sample's first mode. Every table the loaded records announce is then read
// whole, so a record larger than its block shows under AddressSanitizer. Input: a flag byte (bit 0
// version 1.4 with the unit-flag gate, else 1.3; bit 1 presence bit 10; bit 2 unit flag bit 19;
// bit 3 unit flag bit 21), the lengths of the model section and of the first unit section (LE16
// each), then the model section, the first unit section and the second unit section.
#include <algorithm>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "passengine/pmc_complement.h"
#include "passengine/rsc_parser.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"

namespace {

using qrtest::Bytes;
using R = qrtest::SampleResource;

Bytes take(qrfuzz::Front &in, size_t n)
{
    n = std::min(n, in.rest_size());
    Bytes out(in.rest(), in.rest() + n);
    for (size_t i = 0; i < n; ++i) in.u8();
    return out;
}

uint32_t sum(const uint8_t *p, int64_t n)
{
    uint32_t s = 0;
    for (int64_t i = 0; i < n; ++i) s += p[i];
    return s;
}

uint32_t sum16(const int16_t *p, int64_t n)
{
    uint32_t s = 0;
    for (int64_t i = 0; i < n; ++i) s += static_cast<uint16_t>(p[i]);
    return s;
}

// Reads everything the records announce; the sum keeps the reads.
uint32_t read_records(const irac::LncBlock &b)
{
    uint32_t s = 0;
    if (const irac::CmsUnitTable *t = b.mask_strength) s += sum(t->thresholds, t->count) + sum(t->types, t->count);
    if (const irac::PmcResource *r = b.complement) {
        for (int i = 0; i < r->set_count; ++i) {
            const irac::PmcTableSet &set = r->sets[i];
            // Tables of no cells are not made.
            for (int k = 0; set.tables_a && k < set.count_a; ++k)
                s += sum16(set.tables_a[k], int64_t(set.rows_a) * set.cols_a);
            for (int k = 0; set.tables_b && k < set.count_b; ++k)
                s += sum16(set.tables_b[k], int64_t(set.rows_b) * set.cols_b);
        }
        int32_t size = 0, width = 0, rows = 0;
        const uint8_t *table = nullptr;
        irac::PMC_GetPOLMaskTable(r, &size, &width, &rows, &table);
        if (table) s += sum(table, size);
        if (r->unit_table) s += sum(r->unit_table, r->unit_length);
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const qrtest::ModelDesc base = qrtest::sample_engine_model_desc();
    qrfuzz::Front in(data, size);
    const uint8_t flags = in.u8();
    const size_t model_bytes = in.u16();
    const size_t unit_bytes = in.u16();
    qrtest::ModelDesc m = base;
    m.version_b = (flags & 1) ? 4 : 3;
    m.presence = static_cast<uint16_t>((flags & 2) ? (m.presence | 0x0400) : (m.presence & ~0x0400));
    m.loss_nozzle_model = take(in, model_bytes);
    const Bytes first = take(in, unit_bytes);
    const Bytes second = take(in, in.rest_size());
    const uint32_t unit_flags = ((flags & 4) ? 1u << 19 : 0) | ((flags & 8) ? 1u << 21 : 0);
    for (qrtest::ModeDesc &mode : m.modes) {
        for (qrtest::PerSourceDesc &source : mode.sources)
            source.mode_flags = (source.mode_flags & ~((1u << 19) | (1u << 21))) | unit_flags;
        mode.lnc_unit_first = first;
        mode.lnc_unit_second = second;
    }
    qrtest::QrfStub stub;
    stub.set_alloc_limit(size_t{64} << 20);
    stub.set_resource(IRAC_RESOURCE_MODEL, qrtest::write_model_resource(m));
    irac::EngineIdentifier id{};
    id.mode_key = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, 1);
    id.paper_source = 1;
    irac::RscParser *parser = nullptr;
    if (irac::RSC_Constructor(&parser, &id, irac::make_services(stub.common()), 0) == 0) {
        irac::IcmResourceData *icm = nullptr;
        irac::RSC_GetICMResourceData(parser, &icm);
        volatile uint32_t keep = icm && icm->lnc_block ? read_records(*icm->lnc_block) : 0;
        (void)keep;
        irac::RSC_Destructor(parser);
    }
    if (stub.live_blocks() != 0 || stub.double_frees() != 0) qrfuzz::fail("the parser's blocks were not given back");
    if (stub.resources_out() != 0) qrfuzz::fail("the parser kept the resource");
    return 0;
}
