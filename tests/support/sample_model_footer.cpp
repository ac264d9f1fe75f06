#include "support/sample_model_footer.h"

#include "support/sample_model_copy.h"

namespace qrtest {

namespace {

LayerDesc layer(int16_t kind, int16_t feed, int16_t end, int32_t first_top, int32_t last_top)
{
    LayerDesc l;
    l.kind = kind;
    l.first_top = first_top;
    l.last_top = last_top;
    l.feeds = {feed};
    l.ranges = {{0, end}};
    l.hpos = {1};
    l.hpos2 = {1};
    return l;
}

} // namespace

void add_footer_mode(ModelDesc &m)
{
    using R = SampleResource;
    using F = SampleFooter;
    const uint32_t colour = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[F::kResolution].engine_key_1, 1);
    auto add = [&](uint32_t key, const UnitDesc &u) {
        ModeDesc d;
        CommandDesc c;
        if (!copy_sample_mode(m, colour, key, d, c)) return;
        for (PerSourceDesc &source : d.sources) source.unit_refs = {{u.key1, 0}};
        m.modes.push_back(d);
        m.commands.push_back(c);
        m.units.push_back(u);
    };

    UnitDesc u;
    u.key1 = F::kUnitKey;
    u.pitch = 1;
    // One footer phase row spanning the normal feed: the page-end anchor lies on the weave's grid.
    u.footer = {{F::kFeed}, {0}, {0}, {0}};
    u.layers = {
        layer(1, F::kFeed, F::kFeed, 0, -F::kFeed),                    // normal, up to a head above the anchor
        layer(5, F::kFeed, F::kFeed, 0, 0),                            // dummy head, to the page end
        layer(2, F::kFooterFeed, F::kFooterNozzles, F::kFooterTop, 0), // footer
    };
    add(F::key(), u);

    // F-trans: anchored a whole feed above the last grid point (the normal feed leads into it); the
    // footer phase row's offset puts the footer a feed further down.
    UnitDesc t;
    t.key1 = F::kTransUnitKey;
    t.pitch = 1;
    t.ftrans = {{F::kFeed}, {0}, {0}, {0}};
    t.footer = {{F::kFeed}, {0}, {F::kFeed}, {0}};
    t.layers = {
        layer(1, F::kFeed, F::kFeed, 0, -2 * F::kFeed),            // normal, two feeds above the anchor
        layer(5, F::kFeed, F::kFeed, 0, 0),                        // dummy head, to the page end
        layer(10, F::kTransFeed, F::kTransNozzles, -F::kFeed, -1), // F-trans, one feed from the grid point
        // Footer, after the F-trans passes; its last head top also counts from its anchor, so a
        // page ending on the grid, whose footer starts below it, still has a footer section.
        layer(2, F::kTransFeed, F::kTransNozzles, -F::kFeed, -1),
    };
    add(F::key(F::kTransEngineKey), t);
}

} // namespace qrtest
