#include "support/sample_model_mwsw.h"

#include <iterator>

#include "support/sample_model_copy.h"

namespace qrtest {

namespace {

LayerDesc layer(int16_t kind, int32_t first_top, int32_t last_top, int16_t feed, int16_t first, int16_t end,
                std::vector<int16_t> hpos2)
{
    LayerDesc l;
    l.kind = kind;
    l.first_top = first_top;
    l.last_top = last_top;
    l.feeds = {feed};
    l.ranges = {{first, end}};
    l.hpos = {1, 2};
    l.hpos2 = std::move(hpos2);
    return l;
}

UnitDesc unit(const SampleMwSw::Mode &wm)
{
    using W = SampleMwSw;
    const int16_t n = SampleResource::kHeadNozzles, feed = wm.doubled ? W::kHalfFeed : W::kFeed;
    const std::vector<int16_t> normal = {W::kNormalHpos2},
                               mwsw = wm.doubled
                                          ? std::vector<int16_t>(std::begin(W::kDoubledMwSwHpos2),
                                                                 std::end(W::kDoubledMwSwHpos2))
                                          : std::vector<int16_t>(std::begin(W::kMwSwHpos2), std::end(W::kMwSwHpos2));
    UnitDesc u;
    u.key1 = static_cast<uint32_t>(wm.engine_key_0);
    u.pitch = SampleHorizontalPasses::kPitch;
    u.top_offset = W::kFeed; // the first pass a feed above the page: the top rasters get both passes
    // One MW/SW phase row spanning the feed puts the page-end anchor on G (the lead, the last normal
    // feed, makes up for the MW/SW layer's first top); its offset puts the MW/SW layers' anchor
    // half a feed below G.
    u.mw_sw = {{W::kFeed}, {}, {W::kHalfFeed}, {0}};
    LayerDesc overlap = layer(wm.overlap_kind, -W::kFeed, 0, feed, 0, W::kOverlapNozzles, mwsw);
    overlap.mask_index = {0};
    if (!wm.footer) {
        u.footer = {{W::kFeed}, {0}, {0}, {0}};
        u.layers = {
            layer(1, 0, -W::kFeed, W::kFeed, 0, n, normal), // normal: from the page top up to G - feed
            layer(6, -W::kFeed, 0, feed, 0, n, mwsw),       // MW/SW: from G - feed / 2 to the page end
            overlap,                                        // its overlap layer: the first nozzles
            layer(5, -2 * W::kFeed, 0, feed, 0, n, mwsw),   // dummy head: passes beyond the MW/SW layer's
            layer(2, -1, 0, W::kFeed, 0, 0, normal),        // footer: prints nothing
        };
        return u;
    }
    // A footer phase row of half a feed puts the MW/SW layer's anchor one raster below F, the
    // last multiple of the half feed above the page end (the MW/SW phase row of a feed, with its
    // half feed offset, leaves nothing of the remainder for the MW/SW offsets to take); the row's
    // offset moves the footer layer's anchor below that.
    const int16_t footer_offset = W::kHalfFeed - W::kFooterRaise;
    u.footer = {{W::kHalfFeed}, {0}, {footer_offset}, {0}};
    u.layers = {
        layer(1, 0, -W::kFeed, W::kFeed, 0, n, normal), // normal: from the page top up to G - feed
        layer(6, -W::kFeed, -2, feed, 0, n, mwsw),      // MW/SW: from G - feed / 2 up to F - 1
        overlap,                                        // its overlap layer: the first nozzles
        layer(5, -W::kFeed, 0, feed, 0, n, mwsw),       // dummy head: the MW/SW passes going on
        layer(2, int32_t(-1 - footer_offset - W::kFooterRaise), 0, feed, 0, n, mwsw), // footer: above F
    };
    return u;
}

} // namespace

void add_mwsw_modes(ModelDesc &m)
{
    using H = SampleHorizontalPasses;
    using W = SampleMwSw;
    for (const W::Mode &wm : W::kModes) {
        ModeDesc d;
        CommandDesc c;
        if (!copy_sample_mode(m, H::key(), W::key(wm), d, c)) return;
        MaskDefDesc word;
        word.kind = 0x20; // word pattern: the first mask the word, the second its complement
        word.values = {W::kWordPattern};
        d.mask_defs = {word};
        d.pol_index_table = {0};
        for (PerSourceDesc &source : d.sources) source.unit_refs = {{static_cast<uint32_t>(wm.engine_key_0), 0}};
        m.modes.push_back(d);
        m.commands.push_back(c);
        m.units.push_back(unit(wm));
    }
}

} // namespace qrtest
