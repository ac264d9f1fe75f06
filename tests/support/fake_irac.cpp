/*
 * Replaces the entry points of the raster pass engine with functions that record their arguments
 * and return results chosen by the test. The FakeIrac constructor hands the function table to
 * CIRACDLL, and each function then reaches the live fake through one file-level pointer. A call is
 * logged before its arguments are checked, so refused calls show up too. Null handles or records
 * are refused with fixed codes ahead of the chosen results.
 */
#include "support/fake_irac.h"

#include <algorithm>
#include <cstring>

#include "core/irac_dll.h"

namespace qrtest {

namespace {

// The functions in the table receive no pointer to the fake, so they depend on this being set
// while the table is installed.
FakeIrac *g_fake = nullptr;

int32_t StartJob(IRAC_INSTANCE_DEF **instance, const IRACS_IDENTIFIER *identifier,
                 const IRACS_PRINTDATA_INFO *print_data, const IRACS_OPTION *option, IRACS_VALUE *value,
                 const QRF_COMMON *services)
{
    FakeIrac &f = *g_fake;
    f.calls.push_back("StartJob");
    if (!instance || !identifier || !print_data || !option || !value || !services) return 801;
    f.identifier = *identifier;
    f.print_data = *print_data;
    f.option = *option;
    // The copied option record holds only a pointer to the caller's shifts, so the 32 values are
    // copied separately to stay readable after the call.
    if (option->pixel_shift) std::memcpy(f.pixel_shift, option->pixel_shift, 32);
    f.services = *services;
    // The records are already stored here, so a test can inspect them after a failed start. The
    // value record and the handle stay untouched in that case.
    if (f.start_job_result != 0) return f.start_job_result;
    *value = f.value_to_report;
    *instance = f.handle();
    return 0;
}

void EndJob(IRAC_INSTANCE_DEF *instance)
{
    // A null handle gets its own text, which lets count tell the two cases apart.
    g_fake->calls.push_back(instance ? "EndJob" : "EndJob(null)");
}

int32_t StartPage(IRAC_INSTANCE_DEF *instance, int32_t left_offset, const int8_t *colours)
{
    FakeIrac &f = *g_fake;
    f.calls.push_back("StartPage");
    if (!instance) return 1;
    f.left_offset = left_offset;
    if (colours) std::memcpy(f.colours, colours, 32);
    return f.start_page_result;
}

int32_t EndPage(IRAC_INSTANCE_DEF *instance)
{
    g_fake->calls.push_back("EndPage");
    return instance ? g_fake->end_page_result : 2;
}

int32_t DrawData(IRAC_INSTANCE_DEF *instance, const IRACS_RASTERDATA *band)
{
    FakeIrac &f = *g_fake;
    f.calls.push_back("DrawData");
    if (!instance) return 3;
    FakeIrac::Draw d;
    // A negative count gives an empty line list, while the count itself is recorded as it came.
    // The list copies the row pointers, not the pixels, so the rows can be read later only while
    // the caller keeps them.
    int n = std::max<int>(band->count, 0);
    d.lines.assign(band->lines, band->lines + n);
    d.stride = band->stride;
    d.count = band->count;
    d.first = band->first_raster;
    f.draws.push_back(d);
    return f.draw_result;
}

void AbortJob(IRAC_INSTANCE_DEF *instance)
{
    g_fake->calls.push_back(instance ? "AbortJob" : "AbortJob(null)");
}

int32_t GetValue(IRAC_INSTANCE_DEF *instance, int32_t id, void *record)
{
    FakeIrac &f = *g_fake;
    f.calls.push_back("GetValue");
    // Noted before the checks, so ids of refused queries are listed as well.
    f.value_ids.push_back(id);
    if (!instance || !record) return 22;
    if (f.get_value_result != 0) return f.get_value_result;
    switch (id) {
    case IRAC_VALUE_MINIMUM_LENGTH:
        // With reporting switched off the call still succeeds, and the caller's record keeps the
        // value it had before.
        if (f.report_minimum_length) *static_cast<int32_t *>(record) = f.minimum_length;
        return 0;
    case IRAC_VALUE_SWITCHING_POSITION: {
        auto *r = static_cast<IRACS_SWITCHING_POSITION *>(record);
        r->count = static_cast<int32_t>(f.switching_positions.size());
        // The caller gets a pointer into the fake's own vector, which stops being valid if the
        // test resizes it.
        r->positions = f.switching_positions.empty() ? nullptr : f.switching_positions.data();
        return 0;
    }
    // Here the caller's record is a pointer that is set to the fake's own record. Count and values
    // are refreshed at each query, so changes to use_values take effect at the next one.
    case IRAC_VALUE_USE_HEAD: {
        f.use_head.count = static_cast<int32_t>(f.use_values.size());
        f.use_head.values = f.use_values.data();
        *static_cast<IRACS_USE_HEAD **>(record) = &f.use_head;
        return 0;
    }
    default: return 22;
    }
}

int32_t SetValue(IRAC_INSTANCE_DEF *instance, int32_t id, const void *value)
{
    FakeIrac &f = *g_fake;
    f.calls.push_back("SetValue");
    if (!instance || !value) return 20;
    f.set_values.emplace_back(id, *static_cast<const int32_t *>(value));
    return f.set_value_result;
}

int32_t DecompressResource(const uint8_t *source, uint32_t, uint8_t *destination, uint32_t destination_length,
                           void *reserved, const QRF_COMMON *services)
{
    FakeIrac &f = *g_fake;
    f.calls.push_back("DecompressResource");
    // Kept ahead of the null check and the chosen result, so they can be inspected after a failure
    // too.
    f.decompress_services = services;
    f.decompress_reserved = reserved;
    if (!source || !destination) return 501;
    if (f.decompress_result != 0) return f.decompress_result;
    // The source is never read; the whole destination gets one fill byte.
    std::memset(destination, f.decoded_fill, destination_length);
    return 0;
}

int32_t GetResourceDataSize(const uint8_t *source, uint32_t, uint32_t *size)
{
    FakeIrac &f = *g_fake;
    f.calls.push_back("GetResourceDataSize");
    if (!source) return 531;
    if (f.size_result != 0) return f.size_result;
    *size = f.decoded_size;
    return 0;
}

const IracEntryPoints kFakeTable = {
    StartJob,           EndJob, StartPage, EndPage, DrawData, AbortJob, GetValue, SetValue, DecompressResource,
    GetResourceDataSize};

} // namespace

FakeIrac::FakeIrac()
{
    g_fake = this;
    CIRACDLL::SetEntryPointsForTests(&kFakeTable);
}

FakeIrac::~FakeIrac()
{
    // The table goes first, since its functions use g_fake without checking it for null.
    CIRACDLL::SetEntryPointsForTests(nullptr);
    g_fake = nullptr;
}

int FakeIrac::count(const std::string &name) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

} // namespace qrtest
