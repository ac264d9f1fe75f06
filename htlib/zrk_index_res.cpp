/*
 * Turns a text index table into an array of rows and then finds the rows that fit a print mode.
 * The text is split into lines, a mark line starting with two slashes leads to the column header
 * and the data rows, and a second mark line ends the rows and is followed by the lists of
 * halftone, media and document type names. Names in the rows become numbers through these lists,
 * so a later search compares integers only. A search yields a reference to a row together with the
 * colour set, which the value getters need to choose between colour and mono columns.
 * ZRKCreateIndexInfo runs search and getters in one step and copies the result into a record of
 * its own.
 */
#include "htlib/zrk_index_res.h"

#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

constexpr size_t kMaxLineStarts = 2049; // the first line and at most 2,048 more
constexpr size_t kSearchLines = 2048;
constexpr size_t kRecordSize = 1024;
// Larger than an ordinary record because the media list may be joined from several lines.
constexpr size_t kMediaSize = 20480;
// GetFields keeps one entry for the closing null pointer, so these three limits allow 63, 255 and
// 35 fields.
constexpr size_t kRowFields = 64;
constexpr size_t kMediaFields = 256;
constexpr size_t kDocTypeFields = 36;
constexpr size_t kMaxMarkDigits = 15;

// The order must match kColumnKeys, since a value of this enum indexes both the key and the column
// number found for it.
enum Column {
    kColLut,
    kColRate,
    kColCSml,
    kColMSml,
    kColSml,
    kColBSml,
    kColDither,
    kColVinfo,
    kColInkSet,
    kColMicro,
    kColHalftone,
    kColMedia,
    kColHRes,
    kColVRes,
    kColDocType,
    kColSubType,
    kColOutBit,
    kColCDbg0,
    kColCDbg255,
    kColMDbg0,
    kColMDbg255,
    kColumnCount
};

// Columns are located by these header names, so their order in the text is free and unknown
// columns are ignored.
constexpr const char *kColumnKeys[kColumnCount] = {
    "CMM-ID",     "INK-ID",  "cSMB-ID", "mSMB-ID",  "SMB-ID",  "bSMB-ID", "ubec_dither",
    "ubec_vinfo", "ink_set", "Micro",   "Halftone", "media",   "H-RES",   "V-RES",
    "DocType",    "subType", "OUT_BIT", "cDbG0",    "cDbG255", "mDbg0",   "mDbg255"};

// A view of the caller's text; it owns nothing, and starts points to a scratch buffer that is gone
// once parsing ends.
struct Text {
    const uint8_t *data;
    size_t end;     // the text stops at its size or at its first zero byte
    size_t *starts; // line starts
    size_t line_count;
};

// Every line break must be CR LF; a lone CR or LF means the text is not a table.
bool SplitLines(Text &t)
{
    t.starts[0] = 0;
    // Even an empty text has one line, which starts at its end; the readers therefore test
    // positions against end.
    t.line_count = 1;
    for (size_t i = 0; i < t.end; ++i) {
        const uint8_t c = t.data[i];
        if (c == '\n') return false;
        if (c != '\r') continue;
        if (i + 1 >= t.end || t.data[i + 1] != '\n') return false;
        // Checked before the store, because starts has exactly kMaxLineStarts entries. This is the
        // one refusal here that records an error code.
        if (t.line_count == kMaxLineStarts) {
            ZRKFail(kZRKIndexTooManyLines);
            return false;
        }
        // When the text ends with CR LF, this start equals end and stands for an empty last line.
        t.starts[t.line_count++] = i + 2;
        // Steps over the LF, which the lone-LF test would otherwise refuse on the next turn.
        ++i;
    }
    return true;
}

bool StartsWithMark(const Text &t, size_t line)
{
    const size_t s = t.starts[line];
    return s + 1 < t.end && t.data[s] == '/' && t.data[s + 1] == '/';
}

// One line without its CR, blanks and tabs folded to single blanks, ended by two zero bytes.
// Returns the record length, or -1 when the line has no CR or does not fit.
int64_t ReadRecord(const Text &t, size_t line, char *buf, size_t buf_size)
{
    if (line >= t.line_count || buf_size < 2) return -1;
    size_t i = t.starts[line];
    while (i < t.end && (t.data[i] == ' ' || t.data[i] == '\t')) ++i;
    size_t len = 0;
    // A blank is only noted here and written when more text follows, so trailing blanks vanish:
    // "A", blank, tab, "B", blank becomes "A B".
    bool blank = false;
    for (; i < t.end && t.data[i] != '\r'; ++i) {
        const char c = static_cast<char>(t.data[i]);
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        const size_t need = len + (blank ? 2 : 1);
        // Two bytes stay free for the closing zeros; GetFields uses the second one when it splits
        // off a trailing "@".
        if (need > buf_size - 2) return -1;
        if (blank) buf[len++] = ' ';
        blank = false;
        buf[len++] = c;
    }
    // A line that runs to the end of the text has no CR, so the last line needed by the parser
    // must still be closed by CR LF.
    if (i >= t.end) return -1;
    buf[len] = '\0';
    buf[len + 1] = '\0';
    return static_cast<int64_t>(len);
}

// Cuts a record at its blanks into at most max_entries - 1 fields (zero-terminated in place).
// A trailing "@" becomes a field of its own. Returns the field count or -1.
int64_t GetFields(char *buf, size_t len, char **fields, size_t max_entries)
{
    // An empty record leaves the fields array untouched, without a closing null, so callers must
    // go by the count.
    if (len == 0) return 0;
    // "ABC@" is rewritten as "ABC @" and gives two fields; an "@" that already stands alone needs
    // no change.
    if (buf[len - 1] == '@' && len >= 2 && buf[len - 2] != ' ') {
        buf[len - 1] = ' ';
        buf[len] = '@'; // the record's second zero byte leaves room for this
        buf[len + 1] = '\0';
        ++len;
    }
    size_t count = 0;
    size_t field_start = 0;
    // Runs one step past the last character so that the end of the record closes the last field
    // like a blank does.
    for (size_t i = 0; i <= len; ++i) {
        if (i < len && buf[i] != ' ') continue;
        if (count + 1 >= max_entries) return -1;
        buf[i] = '\0';
        fields[count++] = buf + field_start;
        field_start = i + 1;
    }
    fields[count] = nullptr;
    return static_cast<int64_t>(count);
}

// Accepts digits only, after leading blanks. A null field, a sign or a letter gives -1, so "12"
// gives 12 while "-5" and "12a" both give -1, the value that stands for no number throughout the
// rows.
int32_t AtoI(const char *s, ZRKAtoiFunc atoi_fn)
{
    if (s == nullptr) return -1;
    while (*s == ' ') ++s;
    for (const char *p = s; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return -1;
    return atoi_fn(s);
}

// Returns the place of the first exact match, so a name listed twice counts by its earlier place.
int32_t FindName(char *const *names, int64_t count, const char *name, ZRKStrcmpFunc strcmp_fn)
{
    if (name == nullptr) return -1;
    for (int64_t i = 0; i < count; ++i)
        if (strcmp_fn(names[i], name) == 0) return static_cast<int32_t>(i);
    return -1;
}

// Frees the parse buffers on every way out.
struct Scratch {
    ZRKMemMgr *mgr;
    // One entry for each get call in ZRKCreateIndexResParser, which makes exactly eight; another
    // buffer there needs a larger array here.
    void *blocks[8] = {};
    int used = 0;
    template <typename T>
    T *get(size_t n)
    {
        T *p = ZRKAllocArray<T>(mgr, n);
        blocks[used++] = p;
        return p;
    }
    ~Scratch()
    {
        for (int i = 0; i < used; ++i) ZRKFreeMem(mgr, blocks[i]);
    }
};

// Skips a missing field and one that would not fit with its closing zero; dst then keeps what the
// row held after allocation.
void CopyText(char *dst, const char *field, ZRKStrcpyFunc strcpy_fn, ZRKStrlenFunc strlen_fn)
{
    if (field != nullptr && strlen_fn(field) < static_cast<size_t>(kZRKIndexTextSize)) strcpy_fn(dst, field);
}

} // namespace

// Returns null on every failure; exceeded line and field limits also leave a code in the error
// slot. The rows keep numbers and copied strings, not pointers into the text, and are allocated
// from mgr together with the parser.
ZRKIndexResParser *ZRKCreateIndexResParser(const uint8_t *text, size_t size, ZRKMemMgr *mgr, ZRKStrcmpFunc strcmp_fn,
                                           ZRKStrcpyFunc strcpy_fn, ZRKAtoiFunc atoi_fn, ZRKStrlenFunc strlen_fn)
{
    if (text == nullptr || mgr == nullptr || strcmp_fn == nullptr || strcpy_fn == nullptr || atoi_fn == nullptr ||
        strlen_fn == nullptr)
        return nullptr;
    Scratch scratch{mgr};
    Text t{text, 0, scratch.get<size_t>(kMaxLineStarts), 0};
    char *header = scratch.get<char>(kRecordSize);
    char *row_buf = scratch.get<char>(kRecordSize);
    char *ht_buf = scratch.get<char>(kRecordSize);
    char *doc_c_buf = scratch.get<char>(kRecordSize);
    char *doc_m_buf = scratch.get<char>(kRecordSize);
    char *media_buf = scratch.get<char>(kMediaSize);
    // One allocation of 1,152 pointers, cut below into two tables of 64 and four of 256, which
    // lets Scratch free them together.
    char **fields = scratch.get<char *>(kMediaFields * 4 + kRowFields * 2);
    if (t.starts == nullptr || header == nullptr || row_buf == nullptr || ht_buf == nullptr || doc_c_buf == nullptr ||
        doc_m_buf == nullptr || media_buf == nullptr || fields == nullptr)
        return nullptr;
    char **header_fields = fields;
    char **row_fields = header_fields + kRowFields;
    char **ht_names = row_fields + kRowFields;
    char **media_names = ht_names + kMediaFields;
    char **doc_c_names = media_names + kMediaFields;
    char **doc_m_names = doc_c_names + kMediaFields;

    while (t.end < size && text[t.end] != 0) ++t.end;
    if (!SplitLines(t)) return nullptr;

    // The first mark line, directly followed by at most 15 digits.
    size_t d = 0;
    // The mark line has to be among the first 2,048 lines.
    const size_t search = t.line_count < kSearchLines ? t.line_count : kSearchLines;
    while (d < search && !StartsWithMark(t, d)) ++d;
    if (d == search) return nullptr;
    {
        char digits[kMaxMarkDigits + 1] = {};
        size_t n = 0;
        for (size_t i = t.starts[d] + 2; i < t.end && text[i] >= '0' && text[i] <= '9'; ++i) {
            // digits has room for 15 characters and a zero, so a sixteenth digit refuses the text.
            if (n == kMaxMarkDigits) return nullptr;
            digits[n++] = static_cast<char>(text[i]);
        }
        if (atoi_fn(digits) < 0) return nullptr;
    }

    int32_t column[kColumnCount];
    {
        // The header is two lines below the mark; the line between them is not read.
        const int64_t len = ReadRecord(t, d + 2, header, kRecordSize);
        if (len < 0) return nullptr;
        const int64_t n = GetFields(header, static_cast<size_t>(len), header_fields, kRowFields);
        if (n < 0) {
            ZRKFail(kZRKIndexTooManyFields);
            return nullptr;
        }
        // A column that the header lacks gets -1, which is no error here but makes its value
        // absent in every row.
        for (int k = 0; k < kColumnCount; ++k) column[k] = FindName(header_fields, n, kColumnKeys[k], strcmp_fn);
    }

    // Keeps 2044 - d below from wrapping, as both are unsigned.
    if (d >= 2044) return nullptr;
    const size_t first_row = d + 3;
    size_t close = first_row;
    // The sum comes to 2047 for any d: with d = 5 it is 8 + 2039. The closing mark must lie before
    // that line number.
    const size_t close_limit = first_row + (2044 - d);
    while (close < t.line_count && close < close_limit && !StartsWithMark(t, close)) ++close;
    if (close >= t.line_count || close >= close_limit) return nullptr;
    const size_t row_count = close - first_row;

    int64_t ht_count = 0;
    {
        // The halftone names stand on the line right after the closing mark, and a name's place in
        // this list becomes the row's halftone number.
        const int64_t len = ReadRecord(t, close + 1, ht_buf, kRecordSize);
        if (len < 0) return nullptr;
        ht_count = GetFields(ht_buf, static_cast<size_t>(len), ht_names, kRowFields);
        if (ht_count < 0) {
            ZRKFail(kZRKIndexTooManyFields);
            return nullptr;
        }
    }

    size_t line = close + 2;
    int64_t media_count = 0;
    {
        int64_t len = ReadRecord(t, line, media_buf, kMediaSize);
        if (len < 0) return nullptr;
        // A trailing "@" means that the list goes on in the next line. It is overwritten by a
        // blank and the next line is appended there, so "A B@" followed by "C" reads "A B C". Each
        // further line must fit in what is left of the buffer.
        while (len > 0 && media_buf[len - 1] == '@') {
            media_buf[len - 1] = ' ';
            ++line;
            const int64_t more = ReadRecord(t, line, media_buf + len, kMediaSize - static_cast<size_t>(len));
            if (more < 0) return nullptr;
            len += more;
        }
        ++line;
        media_count = GetFields(media_buf, static_cast<size_t>(len), media_names, kMediaFields);
        if (media_count < 0) {
            ZRKFail(kZRKIndexTooManyMedia);
            return nullptr;
        }
    }

    int64_t doc_c_count = 0, doc_m_count = 0;
    {
        // The line after the media list holds the document types for colour, the next one those
        // for mono.
        int64_t len = ReadRecord(t, line, doc_c_buf, kRecordSize);
        if (len < 0) return nullptr;
        doc_c_count = GetFields(doc_c_buf, static_cast<size_t>(len), doc_c_names, kDocTypeFields);
        if (doc_c_count < 0) {
            ZRKFail(kZRKIndexTooManyDocTypes);
            return nullptr;
        }
        len = ReadRecord(t, line + 1, doc_m_buf, kRecordSize);
        if (len < 0) return nullptr;
        doc_m_count = GetFields(doc_m_buf, static_cast<size_t>(len), doc_m_names, kDocTypeFields);
        if (doc_m_count < 0) {
            ZRKFail(kZRKIndexTooManyDocTypes);
            return nullptr;
        }
    }

    // Media numbering: a leading number above 0 numbers the names after it from that number on;
    // otherwise every field, the first included, is numbered from 0.
    int32_t media_base = 0;
    int64_t media_first = 0;
    if (media_count > 0) {
        // AtoI gives -1 for a name, so only a true leading number passes the test. "5 A B" numbers
        // A as 5 and B as 6, while "A B" gives 0 and 1.
        const int32_t n = AtoI(media_names[0], atoi_fn);
        if (n > 0) {
            media_base = n;
            media_first = 1;
        }
    }

    auto *rows = ZRKAllocArray<ZRKIndexRow>(mgr, row_count);
    if (rows == nullptr) return nullptr;
    for (size_t r = 0; r < row_count; ++r) {
        const int64_t len = ReadRecord(t, first_row + r, row_buf, kRecordSize);
        if (len < 0) return nullptr;
        const int64_t n = GetFields(row_buf, static_cast<size_t>(len), row_fields, kRowFields);
        if (n < 0) {
            ZRKFail(kZRKIndexTooManyFields);
            return nullptr;
        }
        // Null stands for a column missing from the header as well as for a row that is too short;
        // the helpers below turn it into -1 or leave the string uncopied.
        auto field = [&](int col) -> const char * {
            const int32_t c = column[col];
            return (c >= 0 && c < n) ? row_fields[c] : nullptr;
        };
        auto number = [&](int col) { return AtoI(field(col), atoi_fn); };
        ZRKIndexRow &row = rows[r];
        row.lut_id = number(kColLut);
        row.rate_id = number(kColRate);
        row.csml_id = number(kColCSml);
        row.msml_id = number(kColMSml);
        row.sml_id = number(kColSml);
        row.bsml_id = number(kColBSml);
        row.dth_switch_id = number(kColDither);
        row.dth_offset_id = number(kColVinfo);
        CopyText(row.ink_set, field(kColInkSet), strcpy_fn, strlen_fn);
        CopyText(row.micro, field(kColMicro), strcpy_fn, strlen_fn);
        row.halftone = FindName(ht_names, ht_count, field(kColHalftone), strcmp_fn);
        row.media = -1;
        if (const char *m = field(kColMedia)) {
            for (int64_t i = media_first; i < media_count; ++i) {
                if (strcmp_fn(media_names[i], m) == 0) {
                    // The distance from the first name is added to the base, so a leading number
                    // is not counted as a medium itself.
                    row.media = media_base + static_cast<int32_t>(i - media_first);
                    break;
                }
            }
        }
        row.h_res = number(kColHRes);
        row.v_res = number(kColVRes);
        // The same field is looked up in both lists, since a name may have a different place in
        // each; RowMatches later uses the one for the requested colour set.
        row.doc_type_color = FindName(doc_c_names, doc_c_count, field(kColDocType), strcmp_fn);
        row.doc_type_mono = FindName(doc_m_names, doc_m_count, field(kColDocType), strcmp_fn);
        row.sub_type = number(kColSubType);
        row.out_bit = number(kColOutBit);
        row.c_dbl_gamma0 = number(kColCDbg0);
        row.c_dbl_gamma255 = number(kColCDbg255);
        row.m_dbl_gamma0 = number(kColMDbg0);
        row.m_dbl_gamma255 = number(kColMDbg255);
    }

    auto *parser = ZRKAllocArray<ZRKIndexResParser>(mgr);
    if (parser == nullptr) return nullptr;
    parser->rows = rows;
    parser->row_count = static_cast<int32_t>(row_count);
    return parser;
}

// The rows go first. If freeing them fails, the parser is left allocated and the code is returned.
int32_t ZRKDeleteIndexResParser(ZRKIndexResParser *parser, ZRKMemMgr *mgr)
{
    if (parser == nullptr) return kZRKIndexNullParser;
    const int32_t rc = ZRKFreeMem(mgr, parser->rows);
    if (rc != 0) return rc;
    return ZRKFreeMem(mgr, parser);
}

namespace {
// Any non-zero cs selects the colour document type, zero the mono one. All values must be equal; a
// -1 for an absent value fits only a request of -1.
bool RowMatches(const ZRKIndexRow &row, int32_t cs, int32_t media, int32_t doc, int32_t sub, int32_t ht, int32_t h_res,
                int32_t v_res, int32_t out_bit)
{
    const int32_t row_doc = cs != 0 ? row.doc_type_color : row.doc_type_mono;
    return row.media == media && row.sub_type == sub && row.halftone == ht && row.h_res == h_res &&
           row.v_res == v_res && row.out_bit == out_bit && row_doc == doc;
}
} // namespace

int32_t ZRKCountMatchedMode(const ZRKIndexResParser *parser, int32_t cs, int32_t media, int32_t doc, int32_t sub,
                            int32_t ht, int32_t h_res, int32_t v_res, int32_t out_bit)
{
    if (parser == nullptr) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < parser->row_count; ++i)
        if (RowMatches(parser->rows[i], cs, media, doc, sub, ht, h_res, v_res, out_bit)) ++count;
    return count;
}

// Gives the upper bound for n in ZRKCreateIndexInfo; 0 means no match, a null parser or null info.
int32_t ZRKGetMatchedPrintMode(const ZRKIndexResParser *parser, const ZRK_HALFTONE_INFO *info)
{
    if (info == nullptr) return 0;
    return ZRKCountMatchedMode(parser, info->color_set_id, info->media, info->doc_type, info->sub_type,
                               info->halftone_type, info->h_res, info->v_res, info->out_bit);
}

// n counts matches from 1 in table order. If rows 3 and 7 fit, n = 2 gives row 7 and n = 3 a null
// row. The reference points into the parser's rows, so it is valid only until the parser is
// deleted.
ZRKIndexRowRef ZRKSearchPrintMode(const ZRKIndexResParser *parser, int32_t cs, int32_t media, int32_t doc, int32_t sub,
                                  int32_t ht, int32_t h_res, int32_t v_res, int32_t out_bit, int32_t n)
{
    if (parser == nullptr || n < 1) return {nullptr, 0};
    int32_t seen = 0;
    for (int32_t i = 0; i < parser->row_count; ++i) {
        // The order of the two tests matters: seen grows only for rows that match.
        if (RowMatches(parser->rows[i], cs, media, doc, sub, ht, h_res, v_res, out_bit) && ++seen == n)
            return {&parser->rows[i], cs};
    }
    return {nullptr, cs};
}

// -1 is returned for a null row and an unknown type as well as for an absent value, so callers
// cannot tell these apart.
int32_t ZRKGetIndexData(ZRKIndexRowRef ref, ZRKAtoiFunc atoi_fn, int32_t type)
{
    const ZRKIndexRow *row = ref.row;
    if (row == nullptr) return -1;
    const bool colour = ref.color_set_id != 0;
    switch (type) {
    case kZRKIndexLutId: return row->lut_id;
    case kZRKIndexRateId: return row->rate_id;
    // A general number above 0 wins; 0 or -1 falls back to the colour or mono column. With sml_id
    // -1, csml_id 12 and msml_id 30, a colour mode gets 12.
    case kZRKIndexSmlId: return row->sml_id > 0 ? row->sml_id : (colour ? row->csml_id : row->msml_id);
    // Folds 0 into -1, so there is one value for no second table.
    case kZRKIndexSml2Id: return row->bsml_id >= 1 ? row->bsml_id : -1;
    case kZRKIndexSwitchId: return row->dth_switch_id;
    case kZRKIndexOffsetId: return row->dth_offset_id;
    // Uses atoi_fn directly rather than AtoI, so the ink set text is not first checked to be all
    // digits.
    case kZRKIndexBlackInk: return atoi_fn != nullptr ? atoi_fn(row->ink_set) : -1;
    case kZRKIndexDblGamma0: return colour ? row->c_dbl_gamma0 : row->m_dbl_gamma0;
    case kZRKIndexDblGamma255: return colour ? row->c_dbl_gamma255 : row->m_dbl_gamma255;
    default: return -1;
    }
}

// out is emptied first, so an unknown type or a null row gives an empty string. It needs room for
// kZRKIndexTextSize characters, the bound that CopyText applied to the row.
void ZRKGetIndexString(ZRKIndexRowRef ref, int32_t type, char *out, ZRKStrcpyFunc strcpy_fn)
{
    if (out == nullptr) return;
    out[0] = '\0';
    if (ref.row == nullptr || strcpy_fn == nullptr) return;
    if (type == kZRKIndexInkSet)
        strcpy_fn(out, ref.row->ink_set);
    else if (type == kZRKIndexMicro)
        strcpy_fn(out, ref.row->micro);
}

// Copies the values of the n-th match, counted from 1, into a record that stays valid after the
// parser is deleted. Null covers missing arguments, no such match and a failed allocation.
ZRKIndexInfo *ZRKCreateIndexInfo(const ZRKIndexResParser *parser, const ZRK_HALFTONE_INFO *info, int32_t n,
                                 ZRKMemMgr *mgr, ZRKStrcpyFunc strcpy_fn, ZRKAtoiFunc atoi_fn)
{
    if (info == nullptr || strcpy_fn == nullptr || atoi_fn == nullptr) return nullptr;
    const ZRKIndexRowRef ref =
        ZRKSearchPrintMode(parser, info->color_set_id, info->media, info->doc_type, info->sub_type, info->halftone_type,
                           info->h_res, info->v_res, info->out_bit, n);
    if (ref.row == nullptr) return nullptr;
    auto *out = ZRKAllocArray<ZRKIndexInfo>(mgr);
    if (out == nullptr) return nullptr;
    out->lut_id = ZRKGetIndexData(ref, atoi_fn, kZRKIndexLutId);
    out->rate_id = ZRKGetIndexData(ref, atoi_fn, kZRKIndexRateId);
    out->sml_id = ZRKGetIndexData(ref, atoi_fn, kZRKIndexSmlId);
    out->sml2_id = ZRKGetIndexData(ref, atoi_fn, kZRKIndexSml2Id);
    out->dth_switch_id = ZRKGetIndexData(ref, atoi_fn, kZRKIndexSwitchId);
    out->dth_offset_id = ZRKGetIndexData(ref, atoi_fn, kZRKIndexOffsetId);
    ZRKGetIndexString(ref, kZRKIndexInkSet, out->ink_set, strcpy_fn);
    ZRKGetIndexString(ref, kZRKIndexMicro, out->micro, strcpy_fn);
    out->black_ink_code = ZRKGetIndexData(ref, atoi_fn, kZRKIndexBlackInk);
    out->dbl_gamma0 = ZRKGetIndexData(ref, atoi_fn, kZRKIndexDblGamma0);
    out->dbl_gamma255 = ZRKGetIndexData(ref, atoi_fn, kZRKIndexDblGamma255);
    return out;
}

// The strings lie inside the record, so one free releases it all.
int32_t ZRKDeleteIndexInfo(ZRKIndexInfo *info, ZRKMemMgr *mgr)
{
    if (info == nullptr) return kZRKIndexNullInfo;
    return ZRKFreeMem(mgr, info);
}
