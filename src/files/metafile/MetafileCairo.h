// Owning handles for the Cairo objects the metafile player keeps.
#pragma once

#include <cairo.h>

#include <memory>

namespace quillora {

struct TCairoSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct TCairoContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct TCairoRegionDeleter {
    void operator()(cairo_region_t* r) const { cairo_region_destroy(r); }
};
struct TCairoPathDeleter {
    void operator()(cairo_path_t* p) const { cairo_path_destroy(p); }
};
struct TCairoPatternDeleter {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};

using TCairoSurface = std::unique_ptr<cairo_surface_t, TCairoSurfaceDeleter>;
using TCairoContext = std::unique_ptr<cairo_t, TCairoContextDeleter>;
using TCairoRegion = std::unique_ptr<cairo_region_t, TCairoRegionDeleter>;
using TCairoPath = std::unique_ptr<cairo_path_t, TCairoPathDeleter>;
using TCairoPattern = std::unique_ptr<cairo_pattern_t, TCairoPatternDeleter>;

} // namespace quillora
