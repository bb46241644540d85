// Owning handles for the Cairo objects the metafile player keeps.
#pragma once

#include "platform/LibraryHandle.h"

#include <cairo.h>

#include <memory>

namespace quillora {

using TCairoSurface = TLibraryHandle<cairo_surface_t, cairo_surface_destroy>;
using TCairoContext = TLibraryHandle<cairo_t, cairo_destroy>;
using TCairoRegion = TLibraryHandle<cairo_region_t, cairo_region_destroy>;
using TCairoPath = TLibraryHandle<cairo_path_t, cairo_path_destroy>;
using TCairoPattern = TLibraryHandle<cairo_pattern_t, cairo_pattern_destroy>;

} // namespace quillora
