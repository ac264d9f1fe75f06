// RSC: reads the model resource once per job, selects the job's print mode and
// paper source, and fills the ICM, MLE, ESC and RBM resource data and the five
// nozzle-line table modules.
#ifndef QRELL_PASSENGINE_RSC_PARSER_H
#define QRELL_PASSENGINE_RSC_PARSER_H

#include "passengine/discharge_timing.h"
#include "passengine/irac_records.h"
#include "passengine/irac_services.h"
#include "passengine/layered_halftone.h"
#include "passengine/nozzle_line_map.h"
#include "passengine/rsc_records.h"
#include "passengine/shift_settings.h"
#include "passengine/vertical_correction.h"

namespace irac {

enum : int32_t {
    RSC_ERR_PARSER = 101,
    RSC_ERR_RECORDS = 102,
    RSC_ERR_MISSING = 103,
    // The resource is shorter than its contents say, holds a negative count, or
    // a value the engine divides by or indexes with is out of range.
    RSC_ERR_MALFORMED = 104,
    RSC_ERR_METHOD = 105,
    RSC_ERR_TABLE_MODULES = 106, // a nozzle-line table module record
    RSC_ERR_LINE_COLUMN = 112,
    RSC_ERR_FEATURE_TABLE = 115,
    RSC_ERR_HEAD_NOZZLES = 116,
    RSC_ERR_HEAD_OVERLAP = 117,
    RSC_ERR_LNC_BLOCK = 118,
    RSC_ERR_INK_CHANGE = 122,
    RSC_ERR_HSHIFT_PASS = 135,
    RSC_ERR_LINE_CODES = 136,
    RSC_ERR_NOZZLE_OFFSET = 137,
    RSC_ERR_REFERENCES = 140,
    RSC_ERR_SIMILAR4 = 141,
    RSC_ERR_COLOUR_VALUES = 150,
    RSC_ERR_MASK_DEFS = 151,
    RSC_ERR_LINE_SHARING = 152,
    RSC_ERR_POL_INDEX = 153,
    RSC_ERR_SET_EXTRA = 154,
    RSC_ERR_USE_HEAD = 159,
    RSC_ERR_SPLIT = 162,
    RSC_ERR_COLOUR_MONO = 163,
    RSC_ERR_ARC = 164,
    RSC_ERR_MODE_KEY = 165,
    RSC_ERR_PAPER_SOURCE = 166,
    RSC_ERR_UNIT_LIST = 172,
    RSC_ERR_LAYER_ARRAY = 173,
    RSC_ERR_UNIT_TABLE = 174,
    RSC_ERR_LAYER_TABLE = 175,
    RSC_ERR_UNIT_KEY = 176,
    RSC_ERR_NULL_PASS = 177,
    RSC_ERR_COLOUR_REMAP = 183,
    RSC_ERR_COMMAND_KEY = 184,
    RSC_ERR_VERSION = 190,
};

struct RscParser {
    IracServices services;
    const EngineIdentifier *identifier;
    IcmResourceData *icm;
    MleResourceData *mle;
    EscResourceData *esc;
    RbmResourceData *rbm;
    uint32_t mode_flags;
    LhtRecord *lht;
    SssRecord *sss;
    YdsRecord *yds;
    NlmRecord *nlm;
    RlsRecord *rls;
};

int32_t RSC_Constructor(RscParser **out, const EngineIdentifier *identifier, const IracServices &services,
                        uint32_t option_flags);
void RSC_Destructor(RscParser *parser);
int32_t RSC_GetICMResourceData(const RscParser *parser, IcmResourceData **out);
int32_t RSC_GetMLEResourceData(const RscParser *parser, MleResourceData **out);
int32_t RSC_GetESCResourceData(const RscParser *parser, EscResourceData **out);
int32_t RSC_GetRBMResourceData(const RscParser *parser, RbmResourceData **out);
int32_t RSC_TransferLht(LhtRecord **out, RscParser *parser);
int32_t RSC_TransferSss(SssRecord **out, RscParser *parser);
int32_t RSC_TransferYds(YdsRecord **out, RscParser *parser);
int32_t RSC_TransferNlm(NlmRecord **out, RscParser *parser);
int32_t RSC_TransferRls(RlsRecord **out, RscParser *parser);

} // namespace irac

#endif
