/*
 * Builds EMF files record by record with TEmfBuilder, then either loads them with LoadMetafile to
 * check size and error handling or plays them with PlayMetafile and checks the colours of chosen
 * pixels against a white background. SelectColours and NoPen set up the brush and pen that most
 * drawings use. CountColour tallies exact matches of one colour. The tests cover the header's
 * frame and device size, shape edges, fill modes, paths, clipping and saved states, mapping modes
 * and world transforms, bitmap transfers, hatches and styled pens, text placement, and damaged or
 * hostile input.
 */
#include "files/metafile/MetafileChecks.h"
#include "files/metafile/MetafileReader.h"
#include "files/metafile/MetafileRecords.h"
#include "platform/Errors.h"

#include "files/metafile/MetafileBuilder.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::TBytes;
using test::metafiles::LoadMetafile;
using test::metafiles::PlayMetafile;
using test::metafiles::TEmfBuilder;
using namespace gdi;

constexpr TColor kRed = RGBColor(255, 0, 0);
constexpr TColor kGreen = RGBColor(0, 255, 0);
constexpr TColor kBlue = RGBColor(0, 0, 255);

// Brush at slot 1 and pen at slot 2, both selected.
void SelectColours(TEmfBuilder& emf, TColor brush, TColor pen, int32_t penWidth = 1,
                   uint32_t penStyle = PS_SOLID) {
    // The brush payload is {handle index, style, colour, hatch}, and the pen payload is {index,
    // style, width, unused y-width, colour}.
    emf.Add(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, brush, 0});
    emf.Add(EMR_SELECTOBJECT, {1});
    emf.Add(EMR_CREATEPEN, {2, static_cast<int32_t>(penStyle), penWidth, 0, pen});
    emf.Add(EMR_SELECTOBJECT, {2});
}

void NoPen(TEmfBuilder& emf) {
    // Stock object 8 in GDI's numbering is the null pen, so later shapes are filled but not
    // outlined.
    emf.Add(EMR_SELECTOBJECT, {static_cast<int32_t>(STOCK_OBJECT | 8)});
}

int CountColour(const TBitmap& image, TColor colour) {
    int n = 0;
    for (int32_t y = 0; y < image.Height(); ++y) {
        for (int32_t x = 0; x < image.Width(); ++x) {
            n += image.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

TEST(EmfReader, SizeFromFrameAndAlwaysTransparent) {
    TEmfBuilder emf(100, 80);
    // With no records the picture is reported as transparent, and every one of its 100 × 80 pixels
    // is white.
    const auto m = LoadMetafile(emf.Finish());
    EXPECT_EQ(m->Width(), 100);
    EXPECT_EQ(m->Height(), 80);
    EXPECT_TRUE(m->Transparent());
    EXPECT_EQ(CountColour(m->Image(), clWhite), 100 * 80);

    // A frame of 1 x 0.5 inch on a 300 dpi reference device: 96 x 48 pixels,
    // with the device's units scaled onto them.
    std::vector<uint8_t> bytes =
        TEmfBuilder(10, 10)
            .Add(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, kRed, 0})
            .Add(EMR_SELECTOBJECT, {1})
            .Add(EMR_SELECTOBJECT, {static_cast<int32_t>(STOCK_OBJECT | 8)})
            .Add(EMR_RECTANGLE, {0, 0, 150, 151})
            .Finish();
    // Header offsets 32 and 36 hold the frame's right and bottom edges in 0.01 mm, here 1 inch by
    // 0.5 inch. Offsets 72–84 give a 3000-pixel device over 254 mm, which is 300 dpi, and the
    // micrometre size at 100–104 is zeroed. The 150-unit rectangle therefore becomes 150 × 96 /
    // 300 = 48 pixels wide, so x = 40 is red and x = 50 is white.
    TEmfBuilder::Patch(bytes, 32, 2540);
    TEmfBuilder::Patch(bytes, 36, 1270);
    for (auto [at, v] :
         {std::pair{72, 3000}, {76, 3000}, {80, 254}, {84, 254}, {100, 0}, {104, 0}}) {
        TEmfBuilder::Patch(bytes, at, static_cast<uint32_t>(v));
    }
    const auto scaled = LoadMetafile(bytes);
    EXPECT_EQ(scaled->Width(), 96);
    EXPECT_EQ(scaled->Height(), 48);
    EXPECT_EQ(scaled->Image().Pixel(40, 40), kRed);
    EXPECT_EQ(scaled->Image().Pixel(50, 40), clWhite);
}

TEST(EmfReader, RectangleLeavesOutRightAndBottomEdge) {
    TEmfBuilder emf(100, 80);
    SelectColours(emf, kRed, kBlue);
    emf.Add(EMR_RECTANGLE, {10, 10, 50, 40});
    const auto image = PlayMetafile(emf.Finish());
    EXPECT_EQ(image->Pixel(10, 10), kBlue);
    EXPECT_EQ(image->Pixel(49, 39), kBlue);
    EXPECT_EQ(image->Pixel(30, 10), kBlue);
    EXPECT_EQ(image->Pixel(49, 25), kBlue);
    EXPECT_EQ(image->Pixel(11, 11), kRed);
    EXPECT_EQ(image->Pixel(48, 38), kRed);
    EXPECT_EQ(image->Pixel(50, 25), clWhite);
    EXPECT_EQ(image->Pixel(30, 40), clWhite);
    EXPECT_EQ(image->Pixel(9, 25), clWhite);
    // The outline runs over columns 10–49 and rows 10–39. That gives two rows of 40 pixels plus
    // two columns of 28, because the 2 corner rows are already counted.
    EXPECT_EQ(CountColour(*image, kBlue), 2 * 40 + 2 * 28);
}

TEST(EmfReader, EllipseRoundRectAndPie) {
    TEmfBuilder emf(100, 100);
    SelectColours(emf, kGreen, kBlue);
    NoPen(emf);
    // The ellipse fills the top half of the picture, and the rounded rectangle, with 30-unit
    // corners, fills y = 60 to 99.
    emf.Add(EMR_ELLIPSE, {0, 0, 100, 50});
    emf.Add(EMR_ROUNDRECT, {0, 60, 100, 100, 30, 30});
    const auto image = PlayMetafile(emf.Finish());
    EXPECT_EQ(image->Pixel(50, 25), kGreen);
    EXPECT_EQ(image->Pixel(2, 25), kGreen);
    EXPECT_EQ(image->Pixel(3, 3), clWhite);
    EXPECT_EQ(image->Pixel(50, 55), clWhite);
    EXPECT_EQ(image->Pixel(50, 61), kGreen);
    EXPECT_EQ(image->Pixel(1, 61), clWhite); // the rounded corner
    EXPECT_EQ(image->Pixel(1, 80), kGreen);

    // A pie from the right (0 degrees) counter-clockwise to the top: the
    // upper right quarter only.
    TEmfBuilder pie(100, 100);
    SelectColours(pie, kRed, kBlue);
    NoPen(pie);
    // The radials run from (100, 50), the right, to (50, 0), the top. Drawn counter-clockwise,
    // they enclose only the upper right quarter.
    pie.Add(EMR_PIE, {0, 0, 100, 100, 100, 50, 50, 0});
    const auto quarter = PlayMetafile(pie.Finish());
    EXPECT_EQ(quarter->Pixel(70, 30), kRed);
    EXPECT_EQ(quarter->Pixel(30, 30), clWhite);
    EXPECT_EQ(quarter->Pixel(70, 70), clWhite);
}

TEST(EmfReader, PolygonsPolylinesAndFillModes) {
    TEmfBuilder emf(100, 100);
    SelectColours(emf, kRed, kBlue);
    NoPen(emf);
    // A square drawn twice over itself: even-odd leaves the overlap empty,
    // winding fills it.
    TBytes twice;
    // The payload is bounds, 2 polygons, 8 points in total, 4 points each, then 16-bit points.
    // Both squares run the same way round, so under winding the inner one gets a count of 2 and is
    // filled, while under the default alternate mode it is not.
    twice.I32LE({0, 0, 0, 0}).I32LE(2).I32LE(8).I32LE(4).I32LE(4);
    twice.I16LE({0, 0, 40, 0, 40, 40, 0, 40, 10, 10, 30, 10, 30, 30, 10, 30});
    emf.Add(EMR_POLYPOLYGON16, twice);
    emf.Add(EMR_SETPOLYFILLMODE, {WINDING});
    TBytes shifted;
    shifted.I32LE({0, 0, 0, 0}).I32LE(2).I32LE(8).I32LE(4).I32LE(4);
    shifted.I16LE({50, 0, 90, 0, 90, 40, 50, 40, 60, 10, 80, 10, 80, 30, 60, 30});
    emf.Add(EMR_POLYPOLYGON16, shifted);
    // A triangle with 32-bit points, and a polyline with 16-bit points.
    emf.Add(EMR_POLYGON, {0, 0, 0, 0, 3, 0, 50, 40, 50, 0, 90});
    emf.Add(EMR_CREATEPEN, {3, PS_SOLID, 1, 0, kGreen});
    emf.Add(EMR_SELECTOBJECT, {3});
    TBytes line;
    // The points are (50,60), (90,60) and (90,95), drawn with the one-pixel green pen selected
    // just before.
    line.I32LE({0, 0, 0, 0}).I32LE(3).I16LE({50, 60, 90, 60, 90, 95});
    emf.Add(EMR_POLYLINE16, line);
    const auto image = PlayMetafile(emf.Finish());
    EXPECT_EQ(image->Pixel(5, 5), kRed);
    EXPECT_EQ(image->Pixel(20, 20), clWhite);
    EXPECT_EQ(image->Pixel(55, 5), kRed);
    EXPECT_EQ(image->Pixel(70, 20), kRed);
    EXPECT_EQ(image->Pixel(5, 60), kRed);
    EXPECT_EQ(image->Pixel(35, 60), clWhite);
    EXPECT_EQ(image->Pixel(70, 60), kGreen);
    EXPECT_EQ(image->Pixel(90, 80), kGreen);
    EXPECT_EQ(image->Pixel(90, 95), clWhite); // a polyline leaves out its last pixel
    // The line is one pixel thick, so the row just below it stays white.
    EXPECT_EQ(image->Pixel(70, 61), clWhite);
}

TEST(EmfReader, BezierAndPathBracket) {
    TEmfBuilder emf(100, 100);
    SelectColours(emf, kRed, kBlue, 3);
    // The curve's middle is at (50, 25).
    TBytes curve;
    // At t = 0.5 the curve point is (P0 + 3P1 + 3P2 + P3) / 8. That gives x = (10 + 30 + 270 + 90)
    // / 8 = 50 and y = (70 + 30 + 30 + 70) / 8 = 25, where the 3-pixel blue pen must be.
    curve.I32LE({0, 0, 0, 0}).I32LE(4).I16LE({10, 70, 10, 10, 90, 10, 90, 70});
    emf.Add(EMR_POLYBEZIER16, curve);
    // A triangle built in a path, filled, then a stroked one.
    emf.Add(EMR_BEGINPATH, {});
    emf.Add(EMR_MOVETOEX, {10, 80});
    emf.Add(EMR_LINETO, {40, 80});
    emf.Add(EMR_LINETO, {10, 99});
    emf.Add(EMR_CLOSEFIGURE, {});
    emf.Add(EMR_ENDPATH, {});
    // Filling uses the red brush without any outline and uses up the path, so the next shape needs
    // a fresh BEGINPATH.
    emf.Add(EMR_FILLPATH, {0, 0, 0, 0});
    emf.Add(EMR_BEGINPATH, {});
    emf.Add(EMR_RECTANGLE, {60, 80, 90, 99});
    emf.Add(EMR_ENDPATH, {});
    // Stroking draws only the blue outline of the rectangle recorded into the path, so its inside
    // stays white.
    emf.Add(EMR_STROKEPATH, {0, 0, 0, 0});
    const auto image = PlayMetafile(emf.Finish());
    EXPECT_EQ(image->Pixel(50, 25), kBlue);
    EXPECT_EQ(image->Pixel(50, 50), clWhite);
    EXPECT_EQ(image->Pixel(18, 41), kBlue);
    EXPECT_EQ(image->Pixel(15, 84), kRed);
    EXPECT_EQ(image->Pixel(35, 95), clWhite);
    EXPECT_EQ(image->Pixel(60, 90), kBlue);
    EXPECT_EQ(image->Pixel(75, 90), clWhite); // stroked only
}

TEST(EmfReader, ClippingAndSavedStates) {
    TEmfBuilder emf(100, 100);
    SelectColours(emf, kRed, kBlue);
    NoPen(emf);
    // The state is saved before clipping, so RESTOREDC -1 removes both clip changes, and the green
    // rectangle is then limited only by the region.
    emf.Add(EMR_SAVEDC, {});
    emf.Add(EMR_INTERSECTCLIPRECT, {0, 0, 50, 100});
    emf.Add(EMR_EXCLUDECLIPRECT, {10, 10, 20, 20});
    // The rectangle is clipped to x < 50, with a hole from 10 to 20 in both directions.
    emf.Add(EMR_RECTANGLE, {0, 0, 101, 50});
    emf.Add(EMR_RESTOREDC, {-1});
    emf.Add(EMR_CREATEBRUSHINDIRECT, {4, BS_SOLID, kGreen, 0});
    emf.Add(EMR_SELECTOBJECT, {4});
    // A clipping region in device units: two rectangles.
    TBytes region;
    // The region data is 64 bytes: a 32-byte header of size 32, type 1, 2 rectangles and byte size
    // 32 with bounds, then the rectangles (0,60)–(10,70) and (90,90)–(100,100). Outside these two,
    // the green rectangle must not show.
    region.U32LE(32 + 32).I32LE(RGN_COPY);
    region.U32LE(32).U32LE(1).U32LE(2).U32LE(32).I32LE({0, 60, 100, 100});
    region.I32LE({0, 60, 10, 70, 90, 90, 100, 100});
    emf.Add(EMR_EXTSELECTCLIPRGN, region);
    emf.Add(EMR_RECTANGLE, {0, 55, 101, 101});
    const auto image = PlayMetafile(emf.Finish());
    EXPECT_EQ(image->Pixel(5, 5), kRed);
    EXPECT_EQ(image->Pixel(15, 15), clWhite);
    EXPECT_EQ(image->Pixel(49, 30), kRed);
    EXPECT_EQ(image->Pixel(50, 30), clWhite);
    EXPECT_EQ(image->Pixel(5, 65), kGreen);
    EXPECT_EQ(image->Pixel(95, 95), kGreen);
    EXPECT_EQ(image->Pixel(50, 80), clWhite);
    EXPECT_EQ(image->Pixel(50, 57), clWhite);

    // Removing the clipping lets the next shape through everywhere.
    TEmfBuilder reset(20, 20);
    SelectColours(reset, kRed, kBlue);
    NoPen(reset);
    reset.Add(EMR_INTERSECTCLIPRECT, {0, 0, 5, 5});
    // A region of zero bytes with RGN_COPY clears the clip, so the 5 × 5 clip set just before no
    // longer applies.
    reset.Add(EMR_EXTSELECTCLIPRGN, {0, RGN_COPY});
    reset.Add(EMR_RECTANGLE, {0, 0, 21, 21});
    EXPECT_EQ(PlayMetafile(reset.Finish())->Pixel(15, 15), kRed);
}

TEST(EmfReader, MappingModesAndWorldTransform) {
    struct Case {
        const char* Name;
        std::vector<std::pair<uint32_t, std::vector<int32_t>>> Setup;
        TRect Shape;    // logical
        TRect Expected; // where it lands on the picture
    };
    // Anisotropic mapping from 200 × 400 onto 100 × 100 scales x by 0.5 and y by 0.25, so 100 ×
    // 100 becomes 50 × 25. Isotropic mapping takes the smaller scale, 0.25, for both axes. With
    // origins, device = logical − window origin + viewport origin, so 0 + 10 + 5 = 15 and 0 + 20 +
    // 5 = 25. For lometric, y = 100 lands at 100 − 37.8 ≈ 62.
    const std::vector<Case> cases = {
        {"anisotropic",
         {{EMR_SETMAPMODE, {MM_ANISOTROPIC}},
          {EMR_SETWINDOWEXTEX, {200, 400}},
          {EMR_SETVIEWPORTEXTEX, {100, 100}}},
         {0, 0, 100, 100},
         {0, 0, 50, 25}},
        {"isotropic keeps the aspect",
         {{EMR_SETMAPMODE, {MM_ISOTROPIC}},
          {EMR_SETWINDOWEXTEX, {200, 400}},
          {EMR_SETVIEWPORTEXTEX, {100, 100}}},
         {0, 0, 100, 100},
         {0, 0, 25, 25}},
        {"origins",
         {{EMR_SETWINDOWORGEX, {-10, -20}}, {EMR_SETVIEWPORTORGEX, {5, 5}}},
         {0, 0, 100, 100},
         {15, 25, 100, 100}},
        // 0.1 mm units with the y axis up: 100 units are 10 mm, 37.8 pixels.
        {"lometric",
         {{EMR_SETMAPMODE, {MM_LOMETRIC}}, {EMR_SETVIEWPORTORGEX, {0, 100}}},
         {0, 100, 100, 0},
         {0, 62, 38, 100}},
    };
    for (const Case& c : cases) {
        TEmfBuilder emf(100, 100);
        SelectColours(emf, kRed, kBlue);
        NoPen(emf);
        for (const auto& [type, values] : c.Setup) {
            TBytes payload;
            // Each setup value is written as a little-endian 32-bit integer, which is what all
            // four of these records take.
            for (int32_t v : values) {
                payload.I32LE(v);
            }
            emf.Add(type, payload);
        }
        emf.Add(EMR_RECTANGLE, {c.Shape.Left, c.Shape.Top, c.Shape.Right, c.Shape.Bottom});
        const auto image = PlayMetafile(emf.Finish());
        const TRect& e = c.Expected;
        // Two pixels just inside opposite corners must be red. Pixels just outside the right,
        // bottom and top edges must be white, where those lie within the picture.
        EXPECT_EQ(image->Pixel(e.Left + 1, e.Top + 1), kRed) << c.Name;
        EXPECT_EQ(image->Pixel(e.Right - 2, e.Bottom - 2), kRed) << c.Name;
        if (e.Right < 99) {
            EXPECT_EQ(image->Pixel(e.Right + 1, e.Top + 1), clWhite) << c.Name;
        }
        if (e.Bottom < 99) {
            EXPECT_EQ(image->Pixel(e.Left + 1, e.Bottom + 1), clWhite) << c.Name;
        }
        if (e.Top > 1) {
            EXPECT_EQ(image->Pixel(e.Left + 1, e.Top - 2), clWhite) << c.Name;
        }
    }

    // A world transform that doubles and moves: (0, 0, 10, 10) becomes
    // (30, 30, 50, 50); multiplying on the left scales first.
    TEmfBuilder emf(100, 100);
    SelectColours(emf, kRed, kBlue);
    NoPen(emf);
    TBytes xform;
    // The six floats are eM11, eM12, eM21, eM22, eDx and eDy, so x' = 2x + 30 and y' = 2y + 30.
    xform.F32LE(2).F32LE(0).F32LE(0).F32LE(2).F32LE(30).F32LE(30);
    emf.Add(EMR_SETWORLDTRANSFORM, xform);
    emf.Add(EMR_RECTANGLE, {0, 0, 10, 10});
    const auto image = PlayMetafile(emf.Finish());
    EXPECT_EQ(image->Pixel(31, 31), kRed);
    EXPECT_EQ(image->Pixel(48, 48), kRed);
    EXPECT_EQ(image->Pixel(52, 40), clWhite);
    EXPECT_EQ(image->Pixel(25, 40), clWhite);
}

TEST(EmfReader, StretchDibitsPlacesAndScalesPixels) {
    // A 2 x 2 bitmap: red, green on top; blue, black below.
    const std::vector<uint8_t> dib =
        test::metafiles::Dib24(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000});
    TEmfBuilder emf(60, 60);
    TBytes r;
    // The fields are bounds, destination (10,10), source origin (0,0) and size 2 × 2, then the
    // header offset 80, header size 40, bits offset 120, bits size, colour usage, raster operation
    // and a 40 × 40 destination. Each source pixel becomes a 20 × 20 block, so red covers 10–29
    // and green starts at 30.
    r.I32LE({0, 0, 0, 0, 10, 10, 0, 0, 2, 2});
    r.U32LE(80).U32LE(40).U32LE(120).U32LE(static_cast<uint32_t>(dib.size() - 40));
    r.U32LE(0).U32LE(SRCCOPY).I32LE(40).I32LE(40);
    r.Bytes(dib);
    emf.Add(EMR_STRETCHDIBITS, r);
    const auto image = PlayMetafile(emf.Finish());
    EXPECT_EQ(image->Pixel(10, 10), kRed);
    EXPECT_EQ(image->Pixel(29, 29), kRed);
    EXPECT_EQ(image->Pixel(30, 10), kGreen);
    EXPECT_EQ(image->Pixel(49, 29), kGreen);
    EXPECT_EQ(image->Pixel(10, 30), kBlue);
    EXPECT_EQ(image->Pixel(49, 49), clBlack);
    EXPECT_EQ(image->Pixel(50, 50), clWhite);
    EXPECT_EQ(image->Pixel(9, 9), clWhite);
}

TEST(EmfReader, BitBltWithoutBitmapPaintsTheBrush) {
    TEmfBuilder emf(40, 40);
    SelectColours(emf, kGreen, kBlue);
    TBytes r;
    // The destination is 10 × 10 at (5,5) with all source sizes zero, so PATCOPY paints the green
    // brush over x and y from 5 to 14.
    r.I32LE({0, 0, 0, 0, 5, 5, 10, 10});
    r.U32LE(0x00F00021); // PATCOPY
    r.I32LE({0, 0, 1, 0, 0, 1, 0, 0})
        .U32LE(0)
        .U32LE(0)
        .U32LE(0)
        .U32LE(0)
        .U32LE(0)
        .U32LE(0)
        .U32LE(0);
    emf.Add(EMR_BITBLT, r);
    const auto image = PlayMetafile(emf.Finish());
    EXPECT_EQ(image->Pixel(5, 5), kGreen);
    EXPECT_EQ(image->Pixel(14, 14), kGreen);
    EXPECT_EQ(image->Pixel(15, 15), clWhite);
}

TEST(EmfReader, HatchesAndStyledPens) {
    // An opaque background fills the gaps of the hatch and the dashes with the green background
    // colour, while a transparent one leaves them white.
    for (int bkMode : {OPAQUE, TRANSPARENT}) {
        const TColor gaps = bkMode == OPAQUE ? kGreen : clWhite;
        TEmfBuilder emf(64, 64);
        emf.Add(EMR_SETBKCOLOR, {kGreen});
        emf.Add(EMR_SETBKMODE, {bkMode});
        emf.Add(EMR_CREATEBRUSHINDIRECT, {1, BS_HATCHED, kBlue, 4}); // HS_CROSS
        emf.Add(EMR_SELECTOBJECT, {1});
        NoPen(emf);
        emf.Add(EMR_RECTANGLE, {0, 0, 17, 17});
        // A dashed one-pixel line: 18 pixels on, 6 off.
        emf.Add(EMR_CREATEPEN, {2, PS_DASH, 1, 0, kBlue});
        emf.Add(EMR_SELECTOBJECT, {2});
        emf.Add(EMR_MOVETOEX, {0, 20});
        emf.Add(EMR_LINETO, {60, 20});
        // A geometric pen six pixels wide with flat ends.
        emf.Add(EMR_EXTCREATEPEN,
                {3, 0, 0, 0, 0, static_cast<int32_t>(PS_GEOMETRIC | PS_ENDCAP_FLAT), 6, BS_SOLID,
                 kRed, 0, 0});
        emf.Add(EMR_SELECTOBJECT, {3});
        emf.Add(EMR_MOVETOEX, {10, 40});
        emf.Add(EMR_LINETO, {50, 40});
        const auto image = PlayMetafile(emf.Finish());
        EXPECT_EQ(image->Pixel(7, 3), kBlue) << bkMode;
        EXPECT_EQ(image->Pixel(3, 15), kBlue) << bkMode;
        EXPECT_EQ(image->Pixel(3, 3), gaps) << bkMode;
        EXPECT_EQ(image->Pixel(5, 20), kBlue) << bkMode;
        EXPECT_EQ(image->Pixel(17, 20), kBlue) << bkMode;
        EXPECT_EQ(image->Pixel(20, 20), gaps) << bkMode;
        EXPECT_EQ(image->Pixel(25, 20), kBlue) << bkMode;
        EXPECT_EQ(image->Pixel(30, 37), kRed) << bkMode;
        EXPECT_EQ(image->Pixel(30, 42), kRed) << bkMode;
        EXPECT_EQ(image->Pixel(30, 35), clWhite) << bkMode;
        EXPECT_EQ(image->Pixel(30, 44), clWhite) << bkMode;
        EXPECT_EQ(image->Pixel(8, 40), clWhite) << bkMode;
    }
}

// A block transfer record of the BITBLT family with a bitmap after its
// 100 or 108 fixed bytes.
TBytes BlitRecord(bool stretch, TRect dest, uint32_t rop, int32_t srcW, int32_t srcH,
                  const std::vector<uint8_t>& dib) {
    // Both forms carry a 40-byte bitmap header at offset fixed and the bits right after it. The
    // stretch forms add 8 bytes for the source width and height.
    const uint32_t fixed = stretch ? 108 : 100;
    TBytes r;
    // The slot after the destination carries the raster operation. TRANSPARENTBLT reads the
    // transparent colour from it and ALPHABLEND its blend function, which is why the callers pass
    // kGreen and 0x00800000 there.
    r.I32LE({0, 0, 0, 0, dest.Left, dest.Top, dest.Width(), dest.Height()}).U32LE(rop);
    // Source origin (0,0), an identity transform, background colour 0 and colour usage 0.
    r.I32LE({0, 0}).F32LE(1).F32LE(0).F32LE(0).F32LE(1).F32LE(0).F32LE(0).U32LE(0).U32LE(0);
    r.U32LE(fixed).U32LE(40).U32LE(fixed + 40).U32LE(static_cast<uint32_t>(dib.size() - 40));
    if (stretch) {
        r.I32LE({srcW, srcH});
    }
    r.Bytes(dib);
    return r;
}

TEST(EmfReader, BitmapOperations) {
    const std::vector<uint8_t> redGreen = test::metafiles::Dib24(2, 1, {0xFF0000, 0x00FF00});
    const std::vector<uint8_t> red = test::metafiles::Dib24(1, 1, {0xFF0000});

    TEmfBuilder emf(60, 60);
    // The green source pixel is the transparent colour.
    emf.Add(EMR_TRANSPARENTBLT, BlitRecord(true, {0, 0, 20, 10}, kGreen, 2, 1, redGreen));
    // Half-transparent red over white.
    emf.Add(EMR_ALPHABLEND, BlitRecord(true, {0, 20, 10, 30}, 0x00800000, 1, 1, red));
    // A plain copy, unscaled.
    emf.Add(EMR_BITBLT, BlitRecord(false, {30, 0, 32, 1}, SRCCOPY, 0, 0, redGreen));
    // Turned a quarter: logical (x, y) lands on (60 - y, x).
    TBytes turn;
    // x' = 0·x − 1·y + 60 and y' = 1·x + 0·y. The logical rectangle at x 0–20, y 30–40 therefore
    // lands at x 20–30, y 0–20, with red on the top half.
    turn.F32LE(0).F32LE(1).F32LE(-1).F32LE(0).F32LE(60).F32LE(0);
    emf.Add(EMR_SETWORLDTRANSFORM, turn);
    emf.Add(EMR_STRETCHBLT, BlitRecord(true, {0, 30, 20, 40}, SRCCOPY, 2, 1, redGreen));
    const auto image = PlayMetafile(emf.Finish());
    EXPECT_EQ(image->Pixel(5, 5), kRed);
    EXPECT_EQ(image->Pixel(15, 5), clWhite);
    EXPECT_EQ(image->Pixel(5, 25), RGBColor(255, 127, 127));
    EXPECT_EQ(image->Pixel(30, 0), kRed);
    EXPECT_EQ(image->Pixel(31, 0), kGreen);
    EXPECT_EQ(image->Pixel(32, 0), clWhite);
    EXPECT_EQ(image->Pixel(25, 5), kRed);
    EXPECT_EQ(image->Pixel(25, 15), kGreen);
    EXPECT_EQ(image->Pixel(25, 25), clWhite);
    EXPECT_EQ(image->Pixel(19, 15), clWhite);
}

TEST(EmfReader, TextInTheFontsColourAndSize) {
    auto textFile = [](int32_t height, uint32_t align) {
        TEmfBuilder emf(200, 100);
        TBytes font;
        // The font fields are handle 1, height, width, escapement, orientation, weight 700, four
        // flag bytes, four packed precision bytes, then a face name of 32 UTF-16 units. A negative
        // height asks for a character height of 40 pixels.
        font.U32LE(1)
            .I32LE(height)
            .I32LE(0)
            .I32LE(0)
            .I32LE(0)
            .I32LE(700)
            .U8(0)
            .U8(0)
            .U8(0)
            .U8(0)
            .U32LE(0);
        std::u16string face = u"DejaVu Sans";
        face.resize(32, u'\0');
        font.Utf16LE(face);
        emf.Add(EMR_EXTCREATEFONTINDIRECTW, font);
        emf.Add(EMR_SELECTOBJECT, {1});
        emf.Add(EMR_SETTEXTCOLOR, {kRed});
        emf.Add(EMR_SETBKMODE, {TRANSPARENT});
        emf.Add(EMR_SETTEXTALIGN, {static_cast<int32_t>(align)});
        TBytes text;
        // The text fields are bounds, graphics mode 1 and scales of 1, then the reference point
        // (100,50), 4 characters at offset 76, no options, an empty rectangle and no spacing
        // array. The offset works out as 8 + 16 + 4 + 8 + 40 = 76.
        text.I32LE({0, 0, 0, 0}).U32LE(1).F32LE(1).F32LE(1);
        text.I32LE(100).I32LE(50).U32LE(4).U32LE(76).U32LE(0).I32LE({0, 0, 0, 0}).U32LE(0);
        text.Utf16LE(u"HHHH");
        emf.Add(EMR_EXTTEXTOUTW, text);
        return LoadMetafile(emf.Finish());
    };
    // Bounds of the red ink.
    auto ink = [](const TBitmap& image) {
        // The box starts inverted, so the first red pixel sets it, and a picture with no red
        // returns Left greater than Right.
        TRect box{image.Width(), image.Height(), -1, -1};
        for (int32_t y = 0; y < image.Height(); ++y) {
            for (int32_t x = 0; x < image.Width(); ++x) {
                const TColor c = image.Pixel(x, y);
                // The thresholds accept anti-aliased edge pixels that are still clearly red.
                if (GetRValue(c) > 200 && GetGValue(c) < 100) {
                    box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x),
                           std::max(box.Bottom, y)};
                }
            }
        }
        return box;
    };
    // Top-left aligned, 40-pixel characters: capitals about 29 pixels high
    // just below y = 50, starting at x = 100.
    const TRect topLeft = ink(textFile(-40, 0)->Image());
    EXPECT_GE(topLeft.Left, 100);
    EXPECT_LE(topLeft.Left, 106);
    EXPECT_GE(topLeft.Top, 50);
    EXPECT_LE(topLeft.Top, 62);
    EXPECT_NEAR(topLeft.Bottom - topLeft.Top, 29, 3);
    // Right and bottom aligned: the ink ends left of and above the point.
    const TRect bottomRight = ink(textFile(-40, TA_RIGHT | TA_BOTTOM)->Image());
    EXPECT_LE(bottomRight.Right, 100);
    EXPECT_GE(bottomRight.Right, 94);
    EXPECT_LT(bottomRight.Bottom, 50);
    EXPECT_NEAR(bottomRight.Bottom - bottomRight.Top, 29, 3);
}

TEST(EmfReader, DamagedFiles) {
    const std::vector<uint8_t> good = TEmfBuilder(10, 10).Finish();
    // Returns the exception's message, or "loaded" if nothing was thrown.
    const auto message = [](const std::vector<uint8_t>& bytes) {
        try {
            LoadMetafile(bytes);
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string("loaded");
    };

    // Cut short: inside the header, or before the size the header declares.
    for (size_t size : {size_t{0}, size_t{4}, size_t{40}, size_t{100}, good.size() - 4}) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(size));
        EXPECT_THROW(LoadMetafile(cut), EReadError) << size;
    }
    std::vector<uint8_t> signature = good;
    // Changing one byte of the signature field at offset 40 must be rejected with the same message
    // as bytes that are no metafile at all.
    signature[40] = 'X';
    EXPECT_EQ(message(signature), SInvalidMetafile);
    std::vector<uint8_t> notMetafile(200, 'x');
    EXPECT_EQ(message(notMetafile), SInvalidMetafile);

    // No usable frame nor bounds.
    std::vector<uint8_t> empty = good;
    // Zeroes the bounds and frame, offsets 8 to 39, then sets the bounds' right edge to −1, which
    // leaves neither one usable.
    for (size_t at = 8; at < 40; at += 4) {
        TEmfBuilder::Patch(empty, at, 0);
    }
    TEmfBuilder::Patch(empty, 16, 0xFFFFFFFF);
    EXPECT_EQ(message(empty), SInvalidMetafile);

    // Enormous declared sizes are refused before anything is allocated.
    std::vector<uint8_t> huge = good;
    TEmfBuilder::Patch(huge, 32, 0x7FFFFFFF);
    TEmfBuilder::Patch(huge, 36, 0x7FFFFFFF);
    EXPECT_THROW(LoadMetafile(huge), EInvalidGraphic);
    std::vector<uint8_t> wide = good;
    // 40000 × 2540 / 96 = 1058333 hundredths of a millimetre, a frame 40000 pixels wide at 96 dpi,
    // which must be refused.
    TEmfBuilder::Patch(wide, 32, 40000 * 2540 / 96);
    EXPECT_THROW(LoadMetafile(wide), EInvalidGraphic);
}

TEST(EmfReader, BadRecordsAreSkippedOrEndThePlaying) {
    TEmfBuilder emf(20, 20);
    SelectColours(emf, kRed, kBlue);
    NoPen(emf);
    // Counts far beyond the record, a bitmap whose offsets point outside,
    // unknown and empty records: all skipped.
    emf.Add(EMR_POLYGON16, {0, 0, 0, 0, -1});
    emf.Add(EMR_POLYPOLYGON, {0, 0, 0, 0, 0x40000000, 3, 1, 1, 1});
    emf.Add(EMR_STRETCHDIBITS, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 1000, 40, 2000, 16, 0,
                                static_cast<int32_t>(SRCCOPY), 20, 20});
    emf.Add(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0x7FFFFFFF, 76, 0, 0, 0, 0, 0, 0});
    emf.Add(EMR_RECTANGLE, {});
    emf.Add(9999, {1, 2, 3});
    // This rectangle still draws after all the bad records, filling rows 0–9 red.
    emf.Add(EMR_RECTANGLE, {0, 0, 21, 10});
    std::vector<uint8_t> bytes = emf.Finish();
    EXPECT_EQ(PlayMetafile(bytes)->Pixel(5, 5), kRed);
    EXPECT_EQ(PlayMetafile(bytes)->Pixel(5, 15), clWhite);

    // A record whose size runs past the end stops the playing there.
    TEmfBuilder overrun(20, 20);
    SelectColours(overrun, kRed, kBlue);
    NoPen(overrun);
    overrun.Add(EMR_RECTANGLE, {0, 0, 21, 10});
    std::vector<uint8_t> cut = overrun.Finish();
    // The end-of-file record takes the last 20 bytes and the rectangle record the 24 before them;
    // +4 reaches the rectangle's size field. Setting it to 0x10000 runs past the end, so the
    // rectangle is never drawn.
    TEmfBuilder::Patch(cut, cut.size() - 20 - 24 + 4, 0x10000);
    EXPECT_EQ(PlayMetafile(cut)->Pixel(5, 5), clWhite);
}

} // namespace
} // namespace quillora
