// Media-option accessor: the job's media options, answered only where the host's record version and
// field mask say the option was set, plus the print mode's default ink duties that scale the host's
// duty percentages.
#ifndef QRELL_CORE_MEDIA_OPT_H
#define QRELL_CORE_MEDIA_OPT_H

#include <cstdint>

#include "qrell_records.h"

// Marks user_media_number in the record's field mask.
constexpr uint32_t QR_MOF_USER_MEDIA_NUMBER = 0x200000u;

constexpr int MEDIAOPT_DUTY_ENTRIES = 16;
constexpr int16_t MEDIAOPT_DUTY_ONE = 1024; // duties are in 1/1024

class CMediaOpt {
public:
    CMediaOpt();

    // Copies the record (already converted to the current version) and marks the accessor
    // initialised; null empties it. Default duties and the feeding-offset adjustment stay.
    void Init(const tagMEDIAOPT_8 *record);
    int IsInit() const { return initialised_; }

    void Set_duty_default(int16_t value);
    // Default duty i = values[i] for i < n (at most 16); a negative value stands for 1024.
    void Set_duty_default_multi(const int16_t *values, int n);
    void Set_feeding_offset_adjustment(int8_t adjustment) { feeding_offset_adjust_ = adjustment; }

    // Each getter writes the option and returns 1 when the host set it, else writes the default
    // and returns 0.
    int Get_version(uint16_t *out) const;
    int Get_feeding_offset(int16_t *out) const;
    int Get_path_delay_time(int16_t *out) const;
    int Get_paper_thickness(uint16_t *out) const;
    int Get_vacuum_intensity(uint16_t *out) const;
    int Get_cutting_adjustment(int32_t *out) const;
    int Get_page_delay_time(int16_t *out) const;
    int Get_platen_gap_mode(uint16_t *out) const;
    int Get_feed_roller_type(uint16_t *out) const;
    int Get_auto_dp_delay_time(int16_t *out) const;
    int Get_roll_tension_mode(uint16_t *out) const;
    int Get_num_overprint(uint16_t *out) const;
    int Get_auto_dp_doc_type(int32_t *out) const;
    int Get_page_margin(uint16_t *out) const;
    int Get_top_margin(uint16_t *out) const;
    int Get_eject_roller(uint16_t *out) const;
    int Get_user_media_number(int32_t *out) const;
    // The duty over count inks, in 1/1024.
    int Get_duty(int count, int32_t *out) const;
    // Per-ink duties in 1/1024 for count inks.
    int Get_duty_multi(int count, int32_t *values) const;

private:
    bool has(uint16_t min_version, uint32_t mask) const;

    tagMEDIAOPT_8 record_;
    int32_t initialised_;
    int16_t duty_default_[MEDIAOPT_DUTY_ENTRIES];
    int8_t feeding_offset_adjust_;
};

#endif
