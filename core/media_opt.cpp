/*
 * Holds a copy of the host's media-option record and answers queries about it. Every getter
 * reports a default with result 0 when its option does not count as set. Most decide that through
 * has(), which needs an initialised record, a minimum record version and a mask bit. The duty
 * getters also multiply the host's duties by the default duties, so those must be set before the
 * duties are read.
 */
#include "core/media_opt.h"

#include <cstring>

CMediaOpt::CMediaOpt() : initialised_(0), feeding_offset_adjust_(0)
{
    std::memset(&record_, 0, sizeof(record_));
    Set_duty_default(MEDIAOPT_DUTY_ONE);
}

void CMediaOpt::Init(const tagMEDIAOPT_8 *record)
{
    if (record != nullptr) {
        record_ = *record;
        initialised_ = 1;
    } else {
        std::memset(&record_, 0, sizeof(record_));
        initialised_ = 0;
    }
}

void CMediaOpt::Set_duty_default(int16_t value)
{
    for (int16_t &duty : duty_default_) duty = value;
}

void CMediaOpt::Set_duty_default_multi(const int16_t *values, int n)
{
    // A null list leaves the defaults as they are, and so do entries from n upwards.
    if (values == nullptr) return;
    for (int i = 0; i < n && i < MEDIAOPT_DUTY_ENTRIES; ++i)
        duty_default_[i] = values[i] < 0 ? MEDIAOPT_DUTY_ONE : values[i];
}

bool CMediaOpt::has(uint16_t min_version, uint32_t mask) const
{
    // The version test comes with the mask test because a bit counts only from the record version
    // that introduced its option.
    return initialised_ != 0 && record_.version >= min_version && (record_.field & mask) != 0;
}

namespace {

// Shared ending of the getters. A null out is allowed, so a caller can ask just whether the option
// is set.
template <typename T, typename V>
int answer(bool available, T *out, V value, T fallback)
{
    if (out != nullptr) *out = available ? static_cast<T>(value) : fallback;
    return available ? 1 : 0;
}

// default x duty / 1024, truncated toward zero; widened so that no host value can overflow.
int32_t scaled(int16_t duty_default, int32_t duty)
{
    // A default of 512 with a host duty of 1536 gives 512 x 1536 / 1024 = 768.
    return static_cast<int32_t>(static_cast<int64_t>(duty_default) * duty / MEDIAOPT_DUTY_ONE);
}

} // namespace

int CMediaOpt::Get_version(uint16_t *out) const
{
    return answer<uint16_t>(initialised_ != 0, out, record_.version, 0);
}

int CMediaOpt::Get_feeding_offset(int16_t *out) const
{
    // The adjustment is added only to an offset the host set; without one the answer is plain 0.
    return answer<int16_t>(has(1, QR_MOF_FEED_OFFSET), out, record_.feeding_offset + feeding_offset_adjust_, 0);
}

int CMediaOpt::Get_path_delay_time(int16_t *out) const
{
    return answer<int16_t>(has(1, QR_MOF_PATH_DELAY), out, record_.path_delay_time, 0);
}

int CMediaOpt::Get_paper_thickness(uint16_t *out) const
{
    // Version 8 gives the thickness in 1/100 mm; older records in 1/10 mm.
    if (has(8, QR_MOF_THICK_001)) return answer<uint16_t>(true, out, record_.paper_thickness, 0);
    // Scales to the unit of the newer field, so 27 tenths of a millimetre are reported as 270
    // hundredths.
    return answer<uint16_t>(has(1, QR_MOF_THICK_01), out, record_.paper_thickness * 10, 0);
}

int CMediaOpt::Get_vacuum_intensity(uint16_t *out) const
{
    return answer<uint16_t>(has(1, QR_MOF_VACUUM), out, record_.vacuum_intensity, 0);
}

int CMediaOpt::Get_cutting_adjustment(int32_t *out) const
{
    return answer<int32_t>(has(1, QR_MOF_CUT_ADJUST), out, record_.cutting_adjustment, 0);
}

int CMediaOpt::Get_page_delay_time(int16_t *out) const
{
    return answer<int16_t>(has(1, QR_MOF_PAGE_DELAY), out, record_.page_delay_time, 0);
}

int CMediaOpt::Get_platen_gap_mode(uint16_t *out) const
{
    return answer<uint16_t>(has(2, QR_MOF_PALATEN_GAP), out, record_.platen_gap_mode, 0);
}

int CMediaOpt::Get_feed_roller_type(uint16_t *out) const
{
    return answer<uint16_t>(has(2, QR_MOF_FEED_ROLLER), out, record_.feed_roller_type, 0);
}

int CMediaOpt::Get_auto_dp_delay_time(int16_t *out) const
{
    return answer<int16_t>(has(2, QR_MOF_AUTO_DP_DELAY), out, record_.auto_dp_delay_time, 0);
}

int CMediaOpt::Get_roll_tension_mode(uint16_t *out) const
{
    return answer<uint16_t>(has(3, QR_MOF_ROLL_TENSION), out, record_.roll_tension_mode, 0);
}

int CMediaOpt::Get_num_overprint(uint16_t *out) const
{
    // A count of zero is treated as not set even when its mask bit is on.
    return answer<uint16_t>(has(4, QR_MOF_OVERPRINT) && record_.num_overprint != 0, out, record_.num_overprint, 0);
}

int CMediaOpt::Get_auto_dp_doc_type(int32_t *out) const
{
    // The default here is 99 rather than 0, so a caller can tell an unset type from type 0.
    return answer<int32_t>(has(5, QR_MOF_AUTO_DP_DOC), out, record_.auto_dp_doc_type, 99);
}

int CMediaOpt::Get_page_margin(uint16_t *out) const
{
    return answer<uint16_t>(has(7, QR_MOF_PAGE_MARGIN), out, record_.page_margin, 0);
}

int CMediaOpt::Get_top_margin(uint16_t *out) const
{
    return answer<uint16_t>(has(7, QR_MOF_TOP_MARGIN), out, record_.top_margin, 0);
}

int CMediaOpt::Get_eject_roller(uint16_t *out) const
{
    return answer<uint16_t>(has(7, QR_MOF_EJECT_ROLLER), out, record_.eject_roller, 0);
}

int CMediaOpt::Get_user_media_number(int32_t *out) const
{
    return answer<int32_t>(has(8, QR_MOF_USER_MEDIA_NUMBER), out, record_.user_media_number, 0);
}

int CMediaOpt::Get_duty(int count, int32_t *out) const
{
    int32_t value = MEDIAOPT_DUTY_ONE;
    int result = 0;
    // The per-ink duties take precedence over the single duty. When they are flagged but count is
    // zero or negative, the result is 1024 with return 0, without falling back to the single duty.
    if (has(8, QR_MOF_DUTY_MULTI)) {
        // The record carries 16 per-ink duties; with no inks there is nothing to average.
        const int inks = count < MEDIAOPT_DUTY_ENTRIES ? count : MEDIAOPT_DUTY_ENTRIES;
        if (inks > 0) {
            int64_t sum = 0;
            // Each ink is scaled and truncated before averaging: duties 1024 and 512 under neutral
            // defaults give (1024 + 512) / 2 = 768.
            for (int i = 0; i < inks; ++i) sum += scaled(duty_default_[i], record_.multi_duty[i]);
            value = static_cast<int32_t>(sum / inks);
            result = 1;
        }
    } else if (has(1, QR_MOF_DUTY)) {
        value = scaled(duty_default_[0], record_.duty);
        result = 1;
    }
    if (out != nullptr) *out = value;
    return result;
}

int CMediaOpt::Get_duty_multi(int count, int32_t *values) const
{
    const bool multi = has(8, QR_MOF_DUTY_MULTI);
    // The single duty is used just when the per-ink set is absent. It is still scaled by each
    // ink's own default, so the results can differ between inks.
    const bool single = !multi && has(1, QR_MOF_DUTY);
    if (values != nullptr) {
        for (int i = 0; i < count; ++i) {
            // Inks past the sixteen the record describes keep the neutral duty.
            if (i >= MEDIAOPT_DUTY_ENTRIES || !(multi || single))
                values[i] = MEDIAOPT_DUTY_ONE;
            else
                values[i] = scaled(duty_default_[i], multi ? record_.multi_duty[i] : record_.duty);
        }
    }
    return multi || single ? 1 : 0;
}
