// The band pipeline's output module, and the one that hands dot planes to the raster pass engine.
#ifndef QRELL_CORE_MW_OUTPUT_H
#define QRELL_CORE_MW_OUTPUT_H

#include "core/irac_adapter.h"

class COutModule {
public:
    virtual ~COutModule() = default;
    virtual int RasterOut(unsigned lines, unsigned vertical_position, unsigned char **planes,
                          unsigned bytes_per_line) = 0;
    virtual int EmptyRasterOut(unsigned lines, unsigned vertical_position) = 0;
};

class CMWOutput : public COutModule {
public:
    // Creates the engine adapter; whatever it throws passes on unchanged.
    explicit CMWOutput(const tagIRACINITSTRUCT *init);
    ~CMWOutput() override;
    CMWOutput(const CMWOutput &) = delete;
    CMWOutput &operator=(const CMWOutput &) = delete;

    int RasterOut(unsigned lines, unsigned vertical_position, unsigned char **planes, unsigned bytes_per_line) override;
    // Blank lines need no engine call: the engine fills gaps itself.
    int EmptyRasterOut(unsigned, unsigned) override { return 0; }

    CIRAC *GetIRAC() { return irac_; }

private:
    CIRAC *irac_;
};

#endif
