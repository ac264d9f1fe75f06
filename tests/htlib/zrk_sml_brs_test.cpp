// The BRS step of the SML ink-weight correction, reached through the SML data manager, checked
// against a reference written from the curve arithmetic's description on seeded random curves;
// and the manager's copies of its table sets.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_sml_correct.h"
#include "htlib/zrk_sml_data.h"
#include "zrk_fixture.h"

namespace {

// Reference of the fixed-point curve arithmetic (positions are level << s + fraction).
struct Curve {
    const std::vector<uint32_t> &c;
    uint32_t s;

    explicit Curve(const std::vector<uint32_t> &curve)
        : c(curve),
          s(curve.size() == 1 ? 16u : 16u - static_cast<uint32_t>(std::bit_width(curve.size() - 1)))
    {}
    uint32_t n() const { return static_cast<uint32_t>(c.size() - 1); }

    uint32_t Slope(uint32_t k) const
    {
        while (k > 0 && c[k] == c[k - 1]) --k;
        return (32 * (c[k] - c[k - 2]) + 6 * (c[k] - c[k - 4]) + (c[k] - c[k - 8])) / 12;
    }

    uint32_t Index(uint32_t target, uint32_t hint) const
    {
        uint32_t i;
        if (hint > 0) {
            i = std::min(hint, n());
        } else {
            if (c[0] >= target) return 0;
            i = 0;
        }
        if (i == n() && target >= c[n()]) {
            const uint32_t S = Slope(n());
            const uint32_t q = (target - c[n()]) * 8 / S, r = (target - c[n()]) * 8 % S;
            return ((n() + q) << s) + ((r << s) / S);
        }
        uint32_t k;
        if (target > c[i]) {
            k = i + 1;
            while (k <= n() && target > c[k]) ++k;
            if (k > n()) return n() << s;
        } else {
            k = i;
            while (k >= 1 && !(c[k - 1] < target)) --k;
            if (k == 0) return 0;
        }
        return (k << s) - ((c[k] - target) << s) / (c[k] - c[k - 1]);
    }

    uint32_t At(int32_t x) const
    {
        const uint32_t i = x < 0 ? 0 : static_cast<uint32_t>(x) >> s;
        const uint32_t f = static_cast<uint32_t>(x) & ((1u << s) - 1);
        if (i < n()) return c[i] + (((c[i + 1] - c[i]) * f + (1u << (s - 1))) >> s);
        const uint32_t S = Slope(n());
        return c[n()] + (((i - n()) * S) >> 3) + ((f * S) >> (s + 3));
    }
};

class ZrkSmlBrsTest : public ZrkFixture {
protected:
    // Every output ink: dot sizes of rising weights and rising random rates over `levels` levels.
    void Build(int32_t levels, unsigned seed)
    {
        std::mt19937 rng(seed);
        clr_ = ZRKCreateClrMgr(1, 2, 12, mgr_);
        n_ = ZRKGetOutputColorNum(clr_);
        ASSERT_GT(n_, 1);
        rates_.assign(size_t(n_), {});
        for (int32_t i = 0; i < n_; ++i) {
            const int32_t dots = 1 + int32_t(rng() % 3);
            rates_[i].assign(size_t(levels) * dots, 0);
            std::vector<int32_t> r(size_t(dots), 0);
            for (int32_t l = 0; l < levels; ++l) {
                // Each level adds a little ink to one dot size; the sum stays below 4080.
                if (l > 0) r[rng() % dots] += 1 + int32_t(rng() % (4000 / levels));
                for (int32_t d = 0; d < dots; ++d) rates_[i][size_t(l) * dots + d] = r[d];
            }
            set_.color[i] = {levels, dots, {}, rates_[i].data()};
            for (int32_t d = 0; d < dots; ++d) set_.color[i].weight[d] = 10 + 7 * d;
        }
        const ZRKSmlCorrectSources none{};
        mgr_data_ = {&set_, ZRKCreatePRCL2SmlCorrectData(&set_, &none, clr_, mgr_), nullptr};
        ASSERT_NE(mgr_data_.correct, nullptr);
    }
    void TearDown() override
    {
        if (mgr_data_.correct != nullptr) ZRKDeletePRCL2SmlCorrectData(mgr_data_.correct, mgr_);
        ZrkFixture::TearDown();
    }

    // The uncorrected curve of ink i: weight x rate summed over the dot sizes.
    std::vector<uint32_t> Uncorrected(int32_t i) const
    {
        const ZRKSmlColorData &r = set_.color[i];
        std::vector<uint32_t> c(size_t(r.grad_num));
        for (int32_t l = 0; l < r.grad_num; ++l)
            for (int32_t d = 0; d < r.dot_num; ++d) c[l] += uint32_t(r.weight[d] * r.rates[l * r.dot_num + d]);
        return c;
    }

    ZRKClrMgr *clr_ = nullptr;
    int32_t n_ = 0;
    std::vector<std::vector<int32_t>> rates_;
    ZRKPRCL2SmlData set_{};
    ZRKPRCL2SmlDataMgr mgr_data_{};
};

TEST_F(ZrkSmlBrsTest, BrsStepMapsTheDutyScaledCurveThroughTheBrsTable)
{
    for (int32_t levels : {256, 512}) {
        SCOPED_TRACE(levels);
        Build(levels, 4905u + unsigned(levels));
        std::mt19937 rng(11);
        std::vector<int32_t> duty(12);
        for (int32_t &f : duty) f = 700 + int32_t(rng() % 700); // 0.68 to 1.37
        ASSERT_EQ(ZRKExecMultyDutyFactor(&mgr_data_, duty.data()), 0);

        // A BRS curve of positions: rising, through 256 levels of the 256-level position scale.
        std::vector<uint32_t> brs(256);
        uint32_t p = 0;
        for (uint32_t &b : brs) b = (p += 200 + rng() % 120);
        const std::vector<int32_t> brs_words(brs.begin(), brs.end());

        const int32_t code = ZRKGetOutputColorCode(clr_, 1);
        // The BRS step needs the final tables prepared.
        EXPECT_EQ(ZRKExecBrs(&mgr_data_, brs_words.data(), code), 1);
        ASSERT_EQ(ZRKPrepareEveryLineCorrection(&mgr_data_), 0);
        ASSERT_EQ(ZRKExecBrs(&mgr_data_, brs_words.data(), code), 0);

        const std::vector<uint32_t> t0 = Uncorrected(1);
        std::vector<uint32_t> t1(t0.size());
        const uint32_t f = uint32_t(duty[1]);
        for (size_t l = 0; l < t0.size(); ++l) t1[l] = ((f >> 8) * t0[l] + (((f & 255) * t0[l]) >> 8) + 2) >> 2;
        const Curve base(t0), table(brs);
        uint32_t hint = 0;
        const uint32_t *t2 = mgr_data_.correct->table[1][2];
        for (size_t l = 0; l < t0.size(); ++l) {
            const uint32_t x = base.Index(t1[l], hint);
            hint = x >> base.s;
            ASSERT_EQ(t2[l], base.At(int32_t(table.At(int32_t(x))))) << "level " << l;
        }
        // The ink now reads its final curve, and a second BRS step is refused.
        EXPECT_EQ(mgr_data_.correct->src_state[1], kZRKSmlStateFinal);
        EXPECT_EQ(mgr_data_.correct->src_state[0], kZRKSmlStateCorrected);
        EXPECT_EQ(ZRKExecBrs(&mgr_data_, brs_words.data(), code), 1);

        // Refusals: no manager, no table, an ink code the colour manager does not know.
        EXPECT_EQ(ZRKExecBrs(nullptr, brs_words.data(), code), 1);
        EXPECT_EQ(ZRKExecBrs(&mgr_data_, nullptr, ZRKGetOutputColorCode(clr_, 0)), 1);
        EXPECT_EQ(ZRKExecBrs(&mgr_data_, brs_words.data(), 99), 1);
        ZRKDeletePRCL2SmlCorrectData(mgr_data_.correct, mgr_);
        mgr_data_.correct = nullptr;
    }
}

// A BRS curve that maps every position to itself leaves the curve where it was (to the rounding
// of one inverse and one forward lookup).
TEST_F(ZrkSmlBrsTest, IdentityBrsKeepsTheCurve)
{
    Build(256, 3);
    ASSERT_EQ(ZRKPrepareEveryLineCorrection(&mgr_data_), 0);
    std::vector<int32_t> identity(256);
    for (int32_t i = 0; i < 256; ++i) identity[i] = i << 8;
    const int32_t code = ZRKGetOutputColorCode(clr_, 0);
    ASSERT_EQ(ZRKExecBrs(&mgr_data_, identity.data(), code), 0);
    const uint32_t *t1 = mgr_data_.correct->table[0][1];
    const uint32_t *t2 = mgr_data_.correct->table[0][2];
    for (int l = 0; l < 256; ++l) EXPECT_NEAR(double(t2[l]), double(t1[l]), 1.0 + t1[l] / 4096.0) << l;
}

TEST_F(ZrkSmlBrsTest, ManagerCopiesOfItsTableSets)
{
    Build(256, 8);
    // The whole set: the same records with fresh zero-filled tables.
    ZRKPRCL2SmlData copy{};
    ASSERT_EQ(ZRKCopySDMSmlData(&mgr_data_, &copy, mgr_), 0);
    for (int i = 0; i < 12; ++i) {
        const ZRKSmlColorData &a = set_.color[i], &b = copy.color[i];
        EXPECT_EQ(a.grad_num, b.grad_num);
        EXPECT_EQ(a.dot_num, b.dot_num);
        for (int d = 0; d < 6; ++d) EXPECT_EQ(a.weight[d], b.weight[d]);
        if (a.rates == nullptr) {
            EXPECT_EQ(b.rates, nullptr) << i;
            continue;
        }
        ASSERT_NE(b.rates, a.rates);
        for (int32_t k = 0; k < a.grad_num * a.dot_num; ++k) ASSERT_EQ(b.rates[k], 0) << i << " " << k;
    }
    EXPECT_EQ(ZRKCheckCoordinationPRCL2Sml(&set_, &copy), 0);
    for (int i = 0; i < 12; ++i) ZRKFreeMem(mgr_, copy.color[i].rates);
    EXPECT_EQ(ZRKCopySDMSmlData(nullptr, &copy, mgr_), 1);
    EXPECT_EQ(ZRKCopySDMSmlData(&mgr_data_, nullptr, mgr_), 1);

    // A failed allocation half-way gives nothing back and leaves nothing allocated.
    const size_t before = ZRKGetAllMemSize(mgr_);
    host_.fail_alloc_at(2);
    ZRKPRCL2SmlData failed{};
    EXPECT_EQ(ZRKCopySDMSmlData(&mgr_data_, &failed, mgr_), 1);
    host_.fail_alloc_at(0);
    EXPECT_EQ(ZRKGetAllMemSize(mgr_), before);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(failed.color[i].rates, nullptr);

    // One ink, rates and all, from the base set and from the monochrome-photo set.
    ZRKSmlColorData one{};
    ASSERT_EQ(ZRKCopySDMSmlDataEveryColor(&mgr_data_, &one, 1, mgr_), 0);
    EXPECT_EQ(std::vector<int32_t>(one.rates, one.rates + one.grad_num * one.dot_num), rates_[1]);
    EXPECT_EQ(one.dot_num, set_.color[1].dot_num);
    ZRKFreeMem(mgr_, one.rates);
    EXPECT_EQ(ZRKCopySDMSmlDataEveryColor(&mgr_data_, &one, 12, mgr_), 1);
    EXPECT_EQ(ZRKCopySDMSmlDataEveryColor(&mgr_data_, &one, n_, mgr_), 1); // past the inks: no table

    ZRKPRCL2SmlData *mphx = ZRKCreatePRCL2SmlMPHXData(&set_, 1, clr_, mgr_);
    ASSERT_NE(mphx, nullptr);
    mgr_data_.mphx = mphx;
    ZRKSmlColorData mono{};
    ASSERT_EQ(ZRKCopySDMSmlMPHXDataEveryColor(&mgr_data_, &mono, 0, mgr_), 0);
    EXPECT_EQ(mono.grad_num, 256);
    EXPECT_EQ(mono.dot_num, set_.color[0].dot_num);
    EXPECT_NE(mono.rates, mphx->color[0].rates);
    ZRKFreeMem(mgr_, mono.rates);
    EXPECT_EQ(ZRKCopySDMSmlMPHXDataEveryColor(nullptr, &mono, 0, mgr_), 1);
    mgr_data_.mphx = nullptr;
    EXPECT_EQ(ZRKCopySDMSmlMPHXDataEveryColor(&mgr_data_, &mono, 0, mgr_), 1);
    ZRKDeletePRCL2SmlData(mphx, mgr_);
}

} // namespace
