// CPRCL3V1: the page-language command builder. It keeps one ready-made buffer per command, lets the
// engine set each parameter by name and hands out pointer and length; it never sends. Parameters
// are written big-endian into their fixed-width fields, cut to the field's width.
//
// The base class answers every operation with 0, null or false and ignores every setter; the two
// printer generations override what their command set has. A builder is used by one thread at a
// time and lives for one page-language job.
#ifndef QRELL_OUTPUT_PRCL3V1_H
#define QRELL_OUTPUT_PRCL3V1_H

#include <cstdint>

#include "qrell_records.h"

// Thrown by the constructors when a command buffer cannot be allocated.
enum PRCL3_ERR_CODE { PRCL3_ERR_MEMORY = 0 };

// Swap a native value into wire order (the page language is big-endian).
unsigned short PRCL3V1_EndianConvert(unsigned short v);
// The setters do not need this: they take host-order values and store them big-endian themselves.
// Passing them a swapped value would reverse the bytes on the wire.
unsigned int PRCL3V1_EndianConvert(unsigned int v);

class CPRCL3V1 {
public:
    // The builder owns raw buffers that its destructor frees, so a member-wise copy would free
    // them twice.
    CPRCL3V1(const CPRCL3V1 &) = delete;
    CPRCL3V1 &operator=(const CPRCL3V1 &) = delete;

    // Two slots, because the Itanium C++ ABI gives a virtual destructor a complete-object entry
    // and a deleting entry. The slot numbers that follow count on from there; inserting, removing
    // or reordering a virtual shifts those after it.
    virtual ~CPRCL3V1(); // slots 0, 1

    // The overrides return the live buffer, not a copy. The builder keeps ownership, a later
    // setter changes the bytes behind the pointer, and the pointer ends with the builder.
    virtual void *pvGet_SetPrintingQuality() { return nullptr; } // slots 2-9
    virtual void *pvGet_SetUserDefinedLUT() { return nullptr; }
    virtual void *pvGet_MakePage() { return nullptr; }
    virtual void *pvGet_Proceed() { return nullptr; }
    virtual void *pvGet_EndOfPage() { return nullptr; }
    virtual void *pvGet_TerminatePage() { return nullptr; }
    virtual void *pvGet_MakeImageObject() { return nullptr; }
    virtual void *pvGet_SendData() { return nullptr; }

    // Whole command in bytes, including the eight-byte prefix, which is 8 more than the length
    // field inside the command. Proceed, for instance, has a length field of 0 and a size of 8.
    virtual unsigned int uiGetLength_SetPrintingQuality() { return 0; } // slots 10-17
    virtual unsigned int uiGetLength_SetUserDefinedLUT() { return 0; }
    virtual unsigned int uiGetLength_MakePage() { return 0; }
    virtual unsigned int uiGetLength_Proceed() { return 0; }
    virtual unsigned int uiGetLength_EndOfPage() { return 0; }
    virtual unsigned int uiGetLength_TerminatePage() { return 0; }
    virtual unsigned int uiGetLength_MakeImageObject() { return 0; }
    virtual unsigned int uiGetLength_SendData() { return 0; }

    // The parameter byte count written inside the quality command, without the prefix. The setter
    // takes 16 bits, but the getter returns only the low 8.
    virtual void vSetqltyCommandHeaderSize(unsigned short) {} // slots 18, 19
    virtual unsigned char ucGetqltyCommandHeaderSize() { return 0; }

    // The one-byte quality values are stored as given, with no range check, and read back from the
    // buffer.
    virtual void vSetqltyBlackAndWhitePrinting(unsigned char) {} // slots 20-31
    virtual unsigned char ucGetqltyBlackAndWhitePrinting() { return 0; }
    virtual void vSetqltyVorlane(unsigned char) {}
    virtual unsigned char ucGetqltyVorlane() { return 0; }
    virtual void vSetqltyPrintingDirectionControl(unsigned char) {}
    virtual unsigned char ucGetqltyPrintingDirectionControl() { return 0; }
    virtual void vSetqltyDotSize(unsigned char) {}
    virtual unsigned char ucGetqltyDotSize() { return 0; }
    // Two-byte fields. The constructors of both generations already fill them from the print
    // resolution.
    virtual void vSetqltyHorizontalResolution(unsigned short) {}
    virtual unsigned short usGetqltyHorizontalResolution() { return 0; }
    virtual void vSetqltyVerticalResolution(unsigned short) {}
    virtual unsigned short usGetqltyVerticalResolution() { return 0; }

    // This takes the printer's own code, which is what bSelectHalftone writes to out, not the
    // page's halftone type.
    virtual void vSetqltyHalftone(unsigned char) {} // slots 32, 33
    virtual unsigned char ucGetqltyHalftone() { return 0; }
    // Only the first generation has this field; on the second the setter does nothing and the
    // getter returns 0.
    virtual void vSetqltyHtSubType(unsigned char) {} // slots 34, 35
    virtual unsigned char ucGetqltyHtSubType() { return 0; }

    // Present in both quality commands but at different offsets, so the implementation looks the
    // position up per variant.
    virtual void vSetqltyIdOfUserDefinedLUT(unsigned short) {} // slots 36-39
    virtual unsigned short usGetqltyIdOfUserDefinedLUT() { return 0; }
    virtual void vSetqltyHorizontalDevelopmentResolution(unsigned short) {}
    // Counterpart of vSetqltyHorizontalDevelopmentResolution despite the shorter name. SetGeometry
    // also reads it to fill the mkim denominator.
    virtual unsigned short usGetqltyDevelopmentResolution() { return 0; }

    // The overprint and upper skip fields exist only in the first generation's quality command.
    virtual void vSetqltyOverprint(unsigned short) {} // slots 40-43
    virtual unsigned short usGetqltyOverprint() { return 0; }
    virtual void vSetqltyUpperSkip(unsigned char) {}
    virtual unsigned char ucGetqltyUpperSkip() { return 0; }

    // Effective only in the first generation. The second has no slut buffer, so its pointer is
    // null and its length 0.
    virtual void vSetslutId(unsigned short) {} // slots 44-47
    virtual unsigned short usGetslutId() { return 0; }
    virtual void vSetslutDataLength(unsigned int) {}
    virtual unsigned int ulGetslutDataLength() { return 0; }

    // The constructors set the denominator, sheet, margins and print area; calls made later
    // replace those values one field at a time.
    virtual void vSetmakeDenominator(unsigned short) {} // slots 48-63
    virtual unsigned short usGetmakeDenominator() { return 0; }
    virtual void vSetmakeSheetWidth(unsigned int) {}
    virtual unsigned int ulGetmakeSheetWidth() { return 0; }
    virtual void vSetmakeSheetHeight(unsigned int) {}
    virtual unsigned int ulGetmakeSheetHeight() { return 0; }
    virtual void vSetmakeTopMargin(unsigned int) {}
    virtual unsigned int ulGetmakeTopMargin() { return 0; }
    virtual void vSetmakeLeftMargin(unsigned int) {}
    virtual unsigned int ulGetmakeLeftMargin() { return 0; }
    virtual void vSetmakePrintAreaWidth(unsigned int) {}
    virtual unsigned int ulGetmakePrintAreaWidth() { return 0; }
    virtual void vSetmakePrintAreaHeight(unsigned int) {}
    virtual unsigned int ulGetmakePrintAreaHeight() { return 0; }
    // Not touched by the constructors, so the template's 2 holds until this is called.
    virtual void vSetmakeArrangement(unsigned char) {}
    virtual unsigned char ucGetmakeArrangement() { return 0; }

    // The two commands keep separate eject bytes, so setting one leaves the other alone. Both
    // start at 1.
    virtual void vSetendpEject(unsigned char) {} // slots 64-67
    virtual unsigned char ucGetendpEject() { return 0; }
    virtual void vSettermEject(unsigned char) {}
    virtual unsigned char ucGettermEject() { return 0; }

    // One mkim buffer serves all image objects: values set for one object remain for the next
    // unless they are set again.
    virtual void vSetmkimObjectNumber(unsigned short) {} // slots 68-79
    virtual unsigned short usGetmkimObjectNumber() { return 0; }
    // Starts equal to the quality command's development resolution, but is not linked to it:
    // changing one later does not update the other.
    virtual void vSetmkimDenominator(unsigned short) {}
    virtual unsigned short usGetmkimDenominator() { return 0; }
    virtual void vSetmkimHorizontalPosition(unsigned int) {}
    virtual unsigned int ulGetmkimHorizontalPosition() { return 0; }
    virtual void vSetmkimVerticalPosition(unsigned int) {}
    virtual unsigned int ulGetmkimVerticalPosition() { return 0; }
    virtual void vSetmkimPrintingAreaWidth(unsigned int) {}
    virtual unsigned int ulGetmkimPrintingAreaWidth() { return 0; }
    virtual void vSetmkimPrintingAreaHeight(unsigned int) {}
    virtual unsigned int ulGetmkimPrintingAreaHeight() { return 0; }

    // Like mkim, a single buffer that is reused, so number, status and length hold their last
    // values from one block to the next.
    virtual void vSetdsndObjectNumber(unsigned short) {} // slots 80-85
    virtual unsigned short usGetdsndObjectNumber() { return 0; }
    virtual void vSetdsndStatus(unsigned short) {}
    virtual unsigned short usGetdsndStatus() { return 0; }
    virtual void vSetdsndDataLength(unsigned int) {}
    virtual unsigned int ulGetdsndDataLength() { return 0; }

    // Belongs to the mkim command although it stands apart from that group; moving it up there
    // would renumber slots 80 to 87.
    virtual void vSetmkimVerticalJpegPosition(unsigned int) {} // slots 86, 87
    virtual unsigned int ulGetmkimVerticalJpegPosition() { return 0; }

    // Part of the interface; nothing in this library sets or reads it.
    virtual void vSetOffsetSetted(bool) {} // slots 88, 89
    virtual bool bGetOffsetSetted() { return false; }

    // The printer's halftone code for a colour type and page halftone type; false (out unchanged)
    // when the printer has none.
    virtual bool bSelectHalftone(int colour_type, int halftone_type, unsigned char *out) { return false; } // 90
    // Chooses the value for vSetqltyBlackAndWhitePrinting but does not store it. The two
    // generations rank format 0 and grey differently, so the same page can get different codes.
    virtual bool bSelectBlackAndWhitePrinting(int format, int mono, int grey, unsigned char *out)          // 91
    {
        return false;
    }
    // Overridden only by the second generation. There it also changes the quality command's size,
    // so fetch uiGetLength_SetPrintingQuality afterwards.
    virtual void vSetqltyPhoto(int gamma, int brightness, int contrast, int saturation, int red, int green, int blue,
                               int count, int *values) // 92
    {}
    // The remaining four setters have no getters and take effect only in the second generation.
    virtual void vSetqltyUnitNumber(unsigned int) {} // 93
    virtual void vSetqltyIntent(int) {}              // 94
    virtual void vSetmkimFormat(unsigned char) {}    // 95
    virtual void vSetqltyCmSubType(int) {}           // 96

protected:
    // Protected, so a builder is made only through a derived class.
    CPRCL3V1() = default;

    // Allocates every buffer the variant has and copies its template in; on failure frees what was
    // made and throws PRCL3_ERR_MEMORY.
    struct Templates {
        // Filled by position: eight pointers, then eight sizes in the same order. All pointers
        // share one type, as do all sizes, so the compiler does not notice two swapped entries. A
        // null pointer marks a command the variant does not have.
        const uint8_t *qlty, *slut, *make, *proc, *endp, *term, *mkim, *dsnd;
        unsigned qlty_size, slut_size, make_size, proc_size, endp_size, term_size, mkim_size, dsnd_size;
    };
    // Run once per object, from the constructor: it overwrites the pointers without freeing what
    // they held.
    void AllocateBuffers(const Templates &t);
    // Sets the fields both variants fill from the job's geometry.
    void SetGeometry(tagPOINT dev_res, tagPOINT prt_res, tagPOINT sheet, tagPOINT area, const tagPOINT &margin);
    // Can be called repeatedly, since it resets each pointer to null.
    void FreeBuffers();

    // These buffers are owned here, obtained from Mem_Alloc and released with Mem_Free. They start
    // null so that cleanup after a partly failed allocation can tell what was never made.
    uint8_t *qlty_ = nullptr;
    uint8_t *slut_ = nullptr; // absent in CPRCL3V1_2
    uint8_t *make_ = nullptr;
    uint8_t *proc_ = nullptr;
    uint8_t *endp_ = nullptr;
    uint8_t *term_ = nullptr;
    uint8_t *mkim_ = nullptr;
    uint8_t *dsnd_ = nullptr;

    // Host-order copies of the multi-byte fields, from which the getters answer. They start at 0
    // and not at the template's value, so a getter reports what was last set through its setter.
    // Writing a buffer directly would leave its copy behind.
    uint16_t qlty_x_ = 0, qlty_h_ = 0, qlty_v_ = 0, qlty_l_ = 0;
    uint16_t slut_i_ = 0;
    uint32_t slut_length_ = 0;
    uint16_t make_d_ = 0;
    // SetGeometry passes sheet, print area and margins on unscaled, next to make_d_ as their
    // denominator.
    uint32_t make_m_ = 0, make_n_ = 0, make_t_ = 0, make_l_ = 0, make_w_ = 0, make_h_ = 0;
    uint16_t mkim_number_ = 0, mkim_d_ = 0;
    uint32_t mkim_x_ = 0, mkim_y_ = 0, mkim_w_ = 0, mkim_h_ = 0, mkim_j_ = 0;
    uint16_t dsnd_number_ = 0, dsnd_status_ = 0;
    uint32_t dsnd_length_ = 0;
    // Builder state only; it is not part of a command. SetGeometry clears it.
    bool offset_set_ = false;
};

// The operations both variants share: make, proc, endp, term, mkim (without its format), dsnd and
// the quality fields that sit at the same place in both quality commands.
class CPRCL3V1_Common : public CPRCL3V1 {
public:
    // No null check is needed before use: a constructor that could not allocate throws, so a
    // finished builder has all the buffers returned here.
    void *pvGet_SetPrintingQuality() override { return qlty_; }
    void *pvGet_MakePage() override { return make_; }
    void *pvGet_Proceed() override { return proc_; }
    void *pvGet_EndOfPage() override { return endp_; }
    void *pvGet_TerminatePage() override { return term_; }
    void *pvGet_MakeImageObject() override { return mkim_; }
    void *pvGet_SendData() override { return dsnd_; }
    unsigned int uiGetLength_MakePage() override;
    unsigned int uiGetLength_Proceed() override;
    unsigned int uiGetLength_EndOfPage() override;
    unsigned int uiGetLength_TerminatePage() override;
    unsigned int uiGetLength_SendData() override;

    // The setters below write straight through the buffer pointers, so they are valid only once
    // AllocateBuffers has succeeded.
    void vSetqltyCommandHeaderSize(unsigned short n) override;
    unsigned char ucGetqltyCommandHeaderSize() override;
    void vSetqltyBlackAndWhitePrinting(unsigned char v) override;
    // Getters of one-byte fields read the buffer, so they also show template defaults that were
    // never set.
    unsigned char ucGetqltyBlackAndWhitePrinting() override;
    void vSetqltyVorlane(unsigned char v) override;
    unsigned char ucGetqltyVorlane() override;
    void vSetqltyPrintingDirectionControl(unsigned char v) override;
    unsigned char ucGetqltyPrintingDirectionControl() override;
    void vSetqltyDotSize(unsigned char v) override;
    unsigned char ucGetqltyDotSize() override;
    void vSetqltyHorizontalResolution(unsigned short v) override;
    // Answers from the native copy, which spares decoding the big-endian field.
    unsigned short usGetqltyHorizontalResolution() override { return qlty_h_; }
    void vSetqltyVerticalResolution(unsigned short v) override;
    unsigned short usGetqltyVerticalResolution() override { return qlty_v_; }
    void vSetqltyHalftone(unsigned char v) override;
    unsigned char ucGetqltyHalftone() override;
    // Writes at qlty_l_at_, so it depends on the offsets the derived constructor chose.
    void vSetqltyIdOfUserDefinedLUT(unsigned short v) override;
    unsigned short usGetqltyIdOfUserDefinedLUT() override { return qlty_l_; }
    void vSetqltyHorizontalDevelopmentResolution(unsigned short v) override;
    unsigned short usGetqltyDevelopmentResolution() override { return qlty_x_; }

    void vSetmakeDenominator(unsigned short v) override;
    unsigned short usGetmakeDenominator() override { return make_d_; }
    void vSetmakeSheetWidth(unsigned int v) override;
    unsigned int ulGetmakeSheetWidth() override { return make_m_; }
    void vSetmakeSheetHeight(unsigned int v) override;
    unsigned int ulGetmakeSheetHeight() override { return make_n_; }
    void vSetmakeTopMargin(unsigned int v) override;
    unsigned int ulGetmakeTopMargin() override { return make_t_; }
    void vSetmakeLeftMargin(unsigned int v) override;
    unsigned int ulGetmakeLeftMargin() override { return make_l_; }
    void vSetmakePrintAreaWidth(unsigned int v) override;
    unsigned int ulGetmakePrintAreaWidth() override { return make_w_; }
    void vSetmakePrintAreaHeight(unsigned int v) override;
    unsigned int ulGetmakePrintAreaHeight() override { return make_h_; }
    void vSetmakeArrangement(unsigned char v) override;
    unsigned char ucGetmakeArrangement() override;

    void vSetendpEject(unsigned char v) override;
    unsigned char ucGetendpEject() override;
    void vSettermEject(unsigned char v) override;
    unsigned char ucGettermEject() override;

    void vSetmkimObjectNumber(unsigned short v) override;
    unsigned short usGetmkimObjectNumber() override { return mkim_number_; }
    void vSetmkimDenominator(unsigned short v) override;
    unsigned short usGetmkimDenominator() override { return mkim_d_; }
    void vSetmkimHorizontalPosition(unsigned int v) override;
    unsigned int ulGetmkimHorizontalPosition() override { return mkim_x_; }
    void vSetmkimVerticalPosition(unsigned int v) override;
    unsigned int ulGetmkimVerticalPosition() override { return mkim_y_; }
    void vSetmkimPrintingAreaWidth(unsigned int v) override;
    unsigned int ulGetmkimPrintingAreaWidth() override { return mkim_w_; }
    void vSetmkimPrintingAreaHeight(unsigned int v) override;
    unsigned int ulGetmkimPrintingAreaHeight() override { return mkim_h_; }

    void vSetdsndObjectNumber(unsigned short v) override;
    unsigned short usGetdsndObjectNumber() override { return dsnd_number_; }
    void vSetdsndStatus(unsigned short v) override;
    unsigned short usGetdsndStatus() override { return dsnd_status_; }
    void vSetdsndDataLength(unsigned int v) override;
    unsigned int ulGetdsndDataLength() override { return dsnd_length_; }

    void vSetmkimVerticalJpegPosition(unsigned int v) override;
    unsigned int ulGetmkimVerticalJpegPosition() override { return mkim_j_; }

    void vSetOffsetSetted(bool v) override { offset_set_ = v; }
    bool bGetOffsetSetted() override { return offset_set_; }

protected:
    CPRCL3V1_Common() = default;
    // Offsets of the quality fields that differ between the two quality commands.
    unsigned qlty_l_at_ = 0;
    // Zero is not a usable offset, since it points at the ESC byte. Each derived constructor must
    // set both offsets after allocating and before calling SetGeometry.
    unsigned qlty_x_at_ = 0;
};

// First generation: its commands all have a fixed size, and it adds the slut command and the
// quality fields for halftone subtype, overprint and upper skip.
class CPRCL3V1_1 : public CPRCL3V1_Common {
public:
    // Throws PRCL3_ERR_MEMORY if a buffer cannot be allocated; otherwise the geometry is already
    // in the commands when it returns. Values wider than a field are cut, so resolutions must fit
    // in 16 bits.
    CPRCL3V1_1(tagPOINT dev_res, tagPOINT prt_res, tagPOINT sheet, tagPOINT area, const tagPOINT &margin);

    void *pvGet_SetUserDefinedLUT() override { return slut_; }
    unsigned int uiGetLength_SetPrintingQuality() override;
    unsigned int uiGetLength_SetUserDefinedLUT() override;
    unsigned int uiGetLength_MakeImageObject() override;

    void vSetqltyHtSubType(unsigned char v) override;
    unsigned char ucGetqltyHtSubType() override;
    void vSetqltyOverprint(unsigned short v) override;
    // Decoded from the buffer, as there is no native copy of this field.
    unsigned short usGetqltyOverprint() override;
    void vSetqltyUpperSkip(unsigned char v) override;
    unsigned char ucGetqltyUpperSkip() override;
    void vSetslutId(unsigned short v) override;
    unsigned short usGetslutId() override { return slut_i_; }
    void vSetslutDataLength(unsigned int v) override;
    unsigned int ulGetslutDataLength() override { return slut_length_; }

    // Has codes for halftone types 1 and 3, and colour type 4 gets its own code in each: 5 instead
    // of 4, and 2 instead of 0.
    bool bSelectHalftone(int colour_type, int halftone_type, unsigned char *out) override;
    bool bSelectBlackAndWhitePrinting(int format, int mono, int grey, unsigned char *out) override;
};

// Second generation: no slut command, an mkim command with a trailing format byte, and a quality
// command whose size follows the number of photo tone values.
class CPRCL3V1_2 : public CPRCL3V1_Common {
public:
    CPRCL3V1_2(tagPOINT dev_res, tagPOINT prt_res, tagPOINT sheet, tagPOINT area, const tagPOINT &margin);

    // Varies between 69 and 101 bytes, so a size fetched before vSetqltyPhoto may no longer fit
    // the command.
    unsigned int uiGetLength_SetPrintingQuality() override;
    unsigned int uiGetLength_MakeImageObject() override;

    bool bSelectHalftone(int colour_type, int halftone_type, unsigned char *out) override;
    bool bSelectBlackAndWhitePrinting(int format, int mono, int grey, unsigned char *out) override;
    // Inputs outside the range are clamped, not rejected: gamma to 100..300, the six adjustments
    // to -50..50, count to 0..16 and tone values to 0..4096. With a null values pointer the
    // counted tones are all 1024.
    void vSetqltyPhoto(int gamma, int brightness, int contrast, int saturation, int red, int green, int blue, int count,
                       int *values) override;
    void vSetqltyUnitNumber(unsigned int v) override;
    void vSetqltyIntent(int v) override;
    void vSetmkimFormat(unsigned char v) override;
    void vSetqltyCmSubType(int v) override;

private:
    // Number of tone values in the command, from 0 to 16. It must agree with the count and length
    // fields in the buffer, so only vSetqltyPhoto changes it after construction.
    uint16_t photo_count_ = 0;
};

#endif
