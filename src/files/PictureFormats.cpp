/*
 * Fills the picture-format registry with extension, description and graphic-class entries, plus
 * clipboard formats, in a fixed order grouped by the module that reads each format. Most groups
 * call the registry directly. The reader pack's entries go through TGraphicExFormats, which
 * rejects a repeated extension within the pack and supplies a class's shared description where an
 * entry has none. Extensions such as bmp, ico, wmf, emf, jpg and jpeg reach the registry twice,
 * since the pack's duplicate check sees only its own list. EnsurePictureFormatsRegistered wraps
 * the whole sequence in a one-time initialisation of the process-wide registry.
 */
#include "files/PictureFormats.h"

#include "files/ClipboardFormats.h"
#include "files/readers/GraphicClasses.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

#include <vector>

namespace quillora {

namespace {

// The reader pack's own bookkeeping: a class keeps the last non-empty common
// description, which extensions registered without a description of their
// own receive.
class TGraphicExFormats {
  public:
    explicit TGraphicExFormats(TFileFormatsList& registry) : FRegistry(registry) {}

    void Register(const std::string& extension, const std::string& common,
                  const std::string& individual, const TGraphicClass& graphicClass) {
        // An empty extension is ignored and updates no description.
        if (extension.empty()) {
            return;
        }
        // Lowercase keys make the duplicate check case-insensitive, so "BMP" after "bmp" throws;
        // the registry still receives the extension as given.
        const std::string key = AnsiLowerCase(extension);
        for (const std::string& known : FExtensions) {
            if (known == key) {
                throw EInvalidGraphic("Attempt to register " + extension + " twice.");
            }
        }
        FExtensions.push_back(key);
        ClassEntry* entry = nullptr;
        // Classes are matched by address, giving one entry per class object.
        for (ClassEntry& e : FClasses) {
            if (e.GraphicClass == &graphicClass) {
                entry = &e;
            }
        }
        if (entry == nullptr) {
            FClasses.push_back(ClassEntry{&graphicClass, {}});
            // The pointer stays valid, since nothing more is appended to FClasses before its last
            // use in this call.
            entry = &FClasses.back();
        }
        // An empty common keeps the last non-empty one: "win" sets "Truevision images", and "vst",
        // "vda", "tga" and "icb", registered with both descriptions empty, receive it too.
        if (!common.empty()) {
            entry->Description = common;
        }
        // A non-empty individual description wins; when neither is given and the class never had a
        // common one, an empty description is passed on.
        FRegistry.Add(extension, individual.empty() ? entry->Description : individual, 0,
                      graphicClass);
    }

  private:
    struct ClassEntry {
        const TGraphicClass* GraphicClass;
        std::string Description;
    };
    TFileFormatsList& FRegistry;
    // Lowercased extensions registered through this object, searched linearly on each call.
    std::vector<std::string> FExtensions;
    std::vector<ClassEntry> FClasses;
};

} // namespace

void RegisterPictureFormats(TFileFormatsList& registry) {
    // The platform graphics module.
    registry.Add("wmf", "Metafiles", 0, TMetafileClassRef);
    registry.Add("emf", "Enhanced Metafiles", 0, TMetafileClassRef);
    registry.Add("ico", "Icons", 0, TIconClassRef);
    registry.Add("bmp", "Bitmaps", 0, TBitmapClassRef);
    registry.AddClipboardFormat(3, TMetafileClassRef);
    registry.AddClipboardFormat(14, TMetafileClassRef);
    registry.AddClipboardFormat(2, TBitmapClassRef);

    // The JPEG unit.
    registry.Add("jpeg", "JPEG Image File", 0, TJPEGImageClassRef);
    registry.Add("jpg", "JPEG Image File", 0, TJPEGImageClassRef);

    // The reader pack, through its own list.
    TGraphicExFormats pack(registry);
    // The pack object is local, so its duplicate list and class descriptions start empty on each
    // call, and extensions already added directly above are not counted as duplicates.
    pack.Register("bmp", "", "Windows bitmaps", TBitmapClassRef);
    pack.Register("ico", "", "Windows icons", TIconClassRef);
    pack.Register("wmf", "", "Windows metafiles", TMetafileClassRef);
    pack.Register("emf", "", "Windows enhanced meta files", TMetafileClassRef);
    pack.Register("jfif", "", "JFIF images", TJPEGImageClassRef);
    pack.Register("jpg", "", "JPG images", TJPEGImageClassRef);
    pack.Register("jpe", "", "JPE images", TJPEGImageClassRef);
    pack.Register("jpeg", "", "JPEG images", TJPEGImageClassRef);
    pack.Register("rle", "", "Run length encoded Windows bitmaps", TBitmapClassRef);
    pack.Register("dib", "", "Device independant Windows bitmaps", TBitmapClassRef);
    pack.Register("win", "Truevision images", "", TTargaGraphicClassRef);
    pack.Register("vst", "", "", TTargaGraphicClassRef);
    pack.Register("vda", "", "", TTargaGraphicClassRef);
    pack.Register("tga", "", "", TTargaGraphicClassRef);
    pack.Register("icb", "", "", TTargaGraphicClassRef);
    pack.Register("tiff", "", "Macintosh TIFF images", TTIFFGraphicClassRef);
    pack.Register("tif", "", "PC TIF images", TTIFFGraphicClassRef);
    pack.Register("fax", "", "GFI fax images", TTIFFGraphicClassRef);
    pack.Register("eps", "", "Encapsulated Postscript images", TEPSGraphicClassRef);
    // "pcx" sets the description that "pcc" inherits; "rpf", "psd" and "cel" do the same for
    // "rla", "pdd" and "pic" below.
    pack.Register("pcx", "ZSoft Paintbrush images", "", TPCXGraphicClassRef);
    pack.Register("pcc", "", "", TPCXGraphicClassRef);
    pack.Register("scr", "", "Word 5.x screen capture images", TPCXGraphicClassRef);
    pack.Register("rpf", "Alias/Wavefront images", "", TRLAGraphicClassRef);
    pack.Register("rla", "", "", TRLAGraphicClassRef);
    pack.Register("sgi", "SGI true color images", "", TSGIGraphicClassRef);
    pack.Register("rgba", "", "SGI true color images with alpha", TSGIGraphicClassRef);
    pack.Register("rgb", "", "SGI true color images", TSGIGraphicClassRef);
    pack.Register("bw", "", "SGI black/white images", TSGIGraphicClassRef);
    pack.Register("psd", "Photoshop images", "", TPSDGraphicClassRef);
    pack.Register("pdd", "", "", TPSDGraphicClassRef);
    pack.Register("ppm", "", "Portable pixel map images", TPPMGraphicClassRef);
    pack.Register("pgm", "", "Portable gray map images", TPPMGraphicClassRef);
    pack.Register("pbm", "", "Portable bitmap images", TPPMGraphicClassRef);
    pack.Register("cel", "Autodesk images", "", TAutodeskGraphicClassRef);
    pack.Register("pic", "", "", TAutodeskGraphicClassRef);
    pack.Register("pcd", "", "Kodak Photo-CD images", TPCDGraphicClassRef);
    pack.Register("gif", "", "CompuServe images", TGIFGraphicClassRef);
    pack.Register("cut", "", "Dr. Halo images", TCUTGraphicClassRef);
    pack.Register("psp", "", "Paintshop Pro images", TPSPGraphicClassRef);
    pack.Register("png", "", "Portable network graphic images", TPNGGraphicClassRef);

    // The JPEG 2000 class.
    registry.Add("jp2", "JPEG 2000 Image", 0, TJpeg2000BitmapClassRef);
    registry.Add("j2k", "JPEG 2000 Image", 0, TJpeg2000BitmapClassRef);
    registry.Add("jpc", "JPEG 2000 Image", 0, TJpeg2000BitmapClassRef);

    // The GIF unit, then the PNG unit: these win gif and png.
    registry.Add("GIF", "GIF Image", 0, TGIFImageClassRef);
    registry.AddClipboardFormat(kGifClipboardFormat, TGIFImageClassRef);
    registry.Add("PNG", "Portable Network Graphics", 0, TPNGObjectClassRef);

    // Today's formats: WebP, HEIF (HEVC and AV1 alike) and JPEG XL.
    registry.Add("webp", "WebP images", 0, TWebPGraphicClassRef);
    registry.Add("heic", "HEIF images", 0, THEIFGraphicClassRef);
    registry.Add("heif", "HEIF images", 0, THEIFGraphicClassRef);
    registry.Add("hif", "HEIF images", 0, THEIFGraphicClassRef);
    registry.Add("avif", "AVIF images", 0, THEIFGraphicClassRef);
    registry.Add("jxl", "JPEG XL images", 0, TJPEGXLGraphicClassRef);
}

// A function-local static is initialised once, even under concurrent first calls; if
// RegisterPictureFormats throws, the static stays uninitialised and the next call runs the
// registration again, on a registry that may already hold the entries added before the throw.
void EnsurePictureFormatsRegistered() {
    static const bool registered = [] {
        RegisterPictureFormats(FileFormats());
        return true;
    }();
    (void)registered;
}

} // namespace quillora
