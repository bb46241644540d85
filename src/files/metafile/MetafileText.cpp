// Text output of the metafile device context, through Cairo's own simple
// font selection (fontconfig picks the nearest installed face).
#include "files/metafile/MetafileDCState.h"
#include "files/metafile/MetafileStrings.h"

#include <numbers>

namespace quillora::metafile {

namespace {

// Windows' default font height when a font asks for none (12 point at
// 96 dpi), in device pixels.
constexpr double kDefaultEmPixels = 16;

} // namespace

// Draws nothing once the work allowance is used up. The save and restore confine DrawText's clip,
// font and colour changes to this one call.
void TMetafileDC::TextOut(TPointD reference, std::u32string_view text, uint32_t options,
                          const TRectD* rect, std::span<const TPointD> advances) {
    if (Exhausted()) {
        return;
    }
    cairo_t* cr = FCairo.get();
    if (!FInPath) {
        ApplyClip(); // before the save, so that the restore keeps it
    }
    cairo_save(cr);
    DrawText(reference, text, options, rect, advances);
    cairo_restore(cr);
}

void TMetafileDC::DrawText(TPointD reference, std::u32string_view text, uint32_t options,
                           const TRectD* rect, std::span<const TPointD> advances) {
    cairo_t* cr = FCairo.get();
    TState& s = *FState;
    const cairo_matrix_t m = LogicalToDevice();
    const bool updateCp = (s.TextAlign & gdi::TA_UPDATECP) != 0;
    // With TA_UPDATECP the text starts at the current position, and the record's reference point
    // is ignored.
    const TPointD origin = ToDevice(updateCp ? s.Position : reference);

    // The opaque box and the rectangle clip apply only outside a path; inside a path only glyph
    // outlines are added.
    if (rect != nullptr && (options & gdi::ETO_OPAQUE) != 0 && !FInPath) {
        TCairoRegion box = DeviceRect(*rect);
        cairo_set_source_rgb(cr, Red(s.BkColor), Green(s.BkColor), Blue(s.BkColor));
        PaintDeviceRegion(box.get());
    }
    if (rect != nullptr && (options & gdi::ETO_CLIPPED) != 0 && !FInPath) {
        TCairoRegion box = DeviceRect(*rect);
        cairo_rectangle_int_t r;
        cairo_region_get_extents(box.get(), &r);
        cairo_new_path(cr);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
    }
    if (text.empty()) {
        return;
    }

    // The font: its height is along the logical y axis.
    const TLogFont& font = s.Font;
    const std::string face = font.Face.empty() ? "sans-serif" : font.Face;
    cairo_select_font_face(cr, face.c_str(),
                           font.Italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           font.Weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // These are the device lengths of one logical unit along x and along y, which also covers a
    // rotated mapping.
    const double xScale = std::hypot(m.xx, m.yx);
    const double yScale = std::hypot(m.xy, m.yy);
    // A negative height is the em directly. A positive one is the cell, so with a cell of 1.2 at
    // size 1, height 20 and yScale 1 give an em of about 16.7.
    double em = std::fabs(font.Height) * yScale;
    if (font.Height == 0) {
        // A zero height uses 16 pixels, scaled by the geometric mean of the device-to-picture
        // scale.
        em = kDefaultEmPixels * std::sqrt(std::fabs(FDeviceToPicture.xx * FDeviceToPicture.yy));
    } else if (font.Height > 0) {
        // A positive height is the cell (ascent and descent), not the em.
        cairo_set_font_size(cr, 1);
        cairo_font_extents_t unit;
        cairo_font_extents(cr, &unit);
        if (unit.ascent + unit.descent > 0) {
            em /= unit.ascent + unit.descent;
        }
    }
    // For a 100 by 50 picture, any em above 464 pixels is skipped.
    const double largest = 4.0 * std::max(FWidth, FHeight) + 64;
    if (!(em >= 0.5 && em <= largest)) {
        return; // too small to see, or absurdly large
    }
    cairo_set_font_size(cr, em);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);

    // Baseline direction: the escapement (counter-clockwise on the picture)
    // and any turn of the mapping.
    const double angle = std::atan2(m.yx, m.xx) - font.Escapement * std::numbers::pi / 1800;
    const TPointD along{std::cos(angle), std::sin(angle)};
    // This axis is perpendicular to the baseline and points toward the glyphs' descent.
    const TPointD down{-along.Y, along.X};

    const std::string utf8 = Utf8(text);
    std::vector<TPointD> steps; // device advance of each character
    double width = 0;
    if (!advances.empty()) {
        for (size_t i = 0; i < text.size(); ++i) {
            // Characters without an advance of their own get a zero step.
            const TPointD a = i < advances.size() ? advances[i] : TPointD{};
            const double dx = ClampCoordinate(a.X * xScale);
            const double dy = ClampCoordinate(a.Y * yScale);
            steps.push_back({along.X * dx + down.X * dy, along.Y * dx + down.Y * dy});
            width += dx;
        }
    } else {
        cairo_text_extents_t te;
        cairo_text_extents(cr, utf8.c_str(), &te);
        width = te.x_advance;
    }
    // The work charged is the text's area, width times cell height, with the width capped relative
    // to the picture's size.
    Spend(std::min(width, 4.0 * FWidth + 4.0 * FHeight) * (fe.ascent + fe.descent));
    if (Exhausted()) {
        return;
    }

    double shift = 0;
    const uint32_t horizontal = s.TextAlign & gdi::TA_CENTER;
    if (horizontal == gdi::TA_CENTER) {
        shift = -width / 2;
    } else if (horizontal == gdi::TA_RIGHT) {
        shift = -width;
    }
    double drop = fe.ascent; // TA_TOP
    // Without TA_BASELINE or TA_BOTTOM the reference is the top, so the baseline drops by the
    // ascent.
    if ((s.TextAlign & gdi::TA_BASELINE) == gdi::TA_BASELINE) {
        drop = 0;
    } else if ((s.TextAlign & gdi::TA_BASELINE) == gdi::TA_BOTTOM) {
        drop = -fe.descent;
    }
    const TPointD start{origin.X + along.X * shift + down.X * drop,
                        origin.Y + along.Y * shift + down.Y * drop};

    // The filled box runs from the ascent above the baseline to the descent below it, along the
    // full width.
    if (s.BkMode == gdi::OPAQUE && !FInPath) {
        // The character cells are filled with the background colour.
        const double up = fe.ascent;
        cairo_new_path(cr);
        cairo_move_to(cr, start.X - down.X * up, start.Y - down.Y * up);
        cairo_rel_line_to(cr, along.X * width, along.Y * width);
        cairo_rel_line_to(cr, down.X * (fe.ascent + fe.descent), down.Y * (fe.ascent + fe.descent));
        cairo_rel_line_to(cr, -along.X * width, -along.Y * width);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, Red(s.BkColor), Green(s.BkColor), Blue(s.BkColor));
        cairo_fill(cr);
    }

    cairo_matrix_t fontMatrix;
    cairo_matrix_init_scale(&fontMatrix, em, em);
    cairo_matrix_rotate(&fontMatrix, angle);
    // Setting the font matrix scales the glyphs to the em and turns them to the baseline angle.
    cairo_set_font_matrix(cr, &fontMatrix);
    cairo_set_source_rgb(cr, Red(s.TextColor), Green(s.TextColor), Blue(s.TextColor));
    const auto glyphs = [&](const std::string& run, TPointD at) {
        if (!FInPath) {
            cairo_new_path(cr);
        }
        cairo_move_to(cr, at.X, at.Y);
        if (FInPath) {
            cairo_text_path(cr, run.c_str());
        } else {
            cairo_show_text(cr, run.c_str());
        }
    };
    // Without advances the text is drawn in one run; with them, each character is placed at its
    // own accumulated offset.
    if (steps.empty()) {
        glyphs(utf8, start);
    } else {
        TPointD at = start;
        for (size_t i = 0; i < text.size(); ++i) {
            glyphs(Utf8(text.substr(i, 1)), at);
            at.X += steps[i].X;
            at.Y += steps[i].Y;
        }
    }

    if ((font.Underline || font.StrikeOut) && !FInPath) {
        // The line thickness is one fourteenth of the em, but never less than one pixel.
        const double thickness = std::max(1.0, em / 14);
        cairo_set_line_width(cr, thickness);
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        // The underline sits half the descent below the baseline; the strike-out sits a third of
        // the ascent above it.
        for (const auto& [on, offset] : {std::pair{font.Underline, fe.descent / 2},
                                         std::pair{font.StrikeOut, -fe.ascent / 3}}) {
            if (on) {
                cairo_new_path(cr);
                cairo_move_to(cr, start.X + down.X * offset, start.Y + down.Y * offset);
                cairo_rel_line_to(cr, along.X * width, along.Y * width);
                cairo_stroke(cr);
            }
        }
    }

    // The width is converted back to logical units, and its sign follows the mapping's x
    // direction. A zero xx term leaves the position unchanged.
    if (updateCp && std::fabs(m.xx) > 0) {
        // The current position moves along by the text's width.
        s.Position.X += (m.xx > 0 ? width : -width) / xScale;
    }
}

} // namespace quillora::metafile
