/*
 * Stands in for the band driver of a job and reports what the job does to it. While a
 * FakeBandDriver lives, its Make is the installed factory; each Driver built there writes its
 * calls and arguments into the fake and returns the answers the test has set. The drivers keep a
 * plain pointer to the fake, so the fake must outlive them, even for their destructors.
 */
#include "support/fake_band_driver.h"

#include <algorithm>
#include <cstring>

namespace qrtest {

namespace {

// The factory signature has no room for a context, so Make finds the fake through this pointer. It
// holds one fake at a time.
FakeBandDriver *g_current = nullptr;

} // namespace

class FakeBandDriver::Driver : public CBandDriver {
public:
    explicit Driver(FakeBandDriver *fake) : fake_(fake) { ++fake_->made; }
    ~Driver() override { ++fake_->deleted; }

    int GetHalftoneColor(int8_t *colours) override
    {
        fake_->calls.push_back("GetHalftoneColor");
        // The caller's array must have room for 32 codes, however few inks are in use.
        std::memset(colours, 0, 32);
        return fake_->colour_result;
    }
    int ResetPage(tagHTINITSTRUCT *record) override
    {
        fake_->calls.push_back("ResetPage");
        fake_->record = *record;
        return fake_->reset_page_result;
    }
    void ResetPageLength(int lines) override
    {
        fake_->calls.push_back("ResetPageLength");
        fake_->page_lengths.push_back(lines);
    }
    int StartPage() override
    {
        fake_->calls.push_back("StartPage");
        return fake_->start_page_result;
    }
    int BandOut(const tagRECT *clip, tagBANDBMP *band, tagBANDBMP *attribute, const tagRECT *rect,
                tagOSDEP3 *extra) override
    {
        fake_->calls.push_back("BandOut");
        // The clip and rect records must exist, while the extra record and the attribute band may
        // be null. Only the first row is copied, and a band without bits or with a width of 0 or
        // less leaves it empty.
        Band b{*clip, *rect, band->WidthBytes, {}, extra != nullptr ? extra->ImageFrameSize : 0, extra != nullptr, {}};
        if (band->Bits != nullptr && band->WidthBytes > 0)
            b.first_row.assign(band->Bits, band->Bits + band->WidthBytes);
        if (attribute != nullptr && attribute->Bits != nullptr && attribute->WidthBytes > 0)
            b.attribute_first_row.assign(attribute->Bits, attribute->Bits + attribute->WidthBytes);
        fake_->bands.push_back(b);
        return fake_->band_result;
    }
    int EmptyPageEndOut(int page_ended) override
    {
        // The argument is part of the recorded name, so a search must use the full text, such as
        // "EmptyPageEndOut(1)".
        fake_->calls.push_back("EmptyPageEndOut(" + std::to_string(page_ended) + ")");
        return fake_->empty_page_result;
    }
    int EmptyPageEndFlush(int page_ended) override
    {
        fake_->calls.push_back("EmptyPageEndFlush(" + std::to_string(page_ended) + ")");
        return fake_->empty_page_result;
    }
    void GetFlipHBand(tagBANDBMP *, tagBANDBMP *attribute, const tagRECT *rect, tagRECT *clip) override
    {
        fake_->calls.push_back(attribute != nullptr ? "GetFlipHBand(attribute)" : "GetFlipHBand");
        const int32_t width = rect->right - rect->left;
        // Kept because the next line overwrites it. In a width of 100, a clip from 10 to 30
        // becomes 70 to 90.
        const int32_t left = clip->left;
        clip->left = width - clip->right;
        clip->right = width - left;
    }
    int EndPage() override
    {
        fake_->calls.push_back("EndPage");
        return fake_->end_page_result;
    }
    int GetDotCount(tagSMLDATA *totals, tagSMLDATA *second, int size, int inks) override
    {
        fake_->calls.push_back("GetDotCount");
        // The smallest limit wins: 6 inks, a size of 48 and 2 chosen entries fill 2 records.
        const int n = std::min<int>({inks, size / 12, static_cast<int>(fake_->dots.size())});
        for (tagSMLDATA *array : {totals, second}) {
            if (array == nullptr) continue;
            for (int i = 0; i < n; ++i) {
                // Added, not stored, so repeated calls build up in the caller's arrays.
                array[i].small += fake_->dots[i].small;
                array[i].medium += fake_->dots[i].medium;
                array[i].large += fake_->dots[i].large;
            }
        }
        return fake_->dot_count_result;
    }
    int FirstOutputLine() const override { return fake_->first_line; }
    int LastOutputLine() const override { return fake_->last_line; }

private:
    FakeBandDriver *fake_;
};

FakeBandDriver::FakeBandDriver()
{
    g_current = this;
    SetBandDriverFactoryForTests(&FakeBandDriver::Make);
}

FakeBandDriver::~FakeBandDriver()
{
    SetBandDriverFactoryForTests(nullptr);
    g_current = nullptr;
}

CBandDriver *FakeBandDriver::Make(tagHTINITSTRUCT *record)
{
    FakeBandDriver *fake = g_current;
    // Recorded before a possible throw, so a failed construction appears in the calls although
    // made does not count it.
    fake->calls.push_back("Create");
    fake->record = *record;
    if (fake->throw_code != 0) {
        // The text is thrown only when throw_code is also nonzero; throw_text by itself changes
        // nothing.
        if (fake->throw_text) throw "band driver text";
        throw fake->throw_code;
    }
    return new Driver(fake);
}

int FakeBandDriver::count(const std::string &name) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

} // namespace qrtest
