// Pictures: image items and data links, reading a picture file's size and resolution, the
// import, replace, fit, centre, move and set-matrix commands, and file URIs.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ContentInternal.h"
#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/IApplication.h"
#include "indesign/IDFile.h"
#include "indesign/IGenericData.h"
#include "indesign/IGraphic.h"
#include "indesign/IHierarchy.h"
#include "indesign/ITransform.h"
#include "mac/ByteOrder.h"
#include "mac/CFURL.h"
#include "mac/OzPictureInfo.h"
#include "mac/UnicodeUtilities.h"

#define TIFF_DISABLE_DEPRECATED  // its own int32 is not the host's
#include <tiffio.h>

namespace {

using k2::PersistentPart;
using k2::Fail;

// Each of these ids is tied to one class in RegisterPictureClasses at the end of the file. They
// run without a gap from 0x1F320 to 0x1F330, so a new one needs a value outside that range.
constexpr ImplementationID kGraphicBoundsImpl{0x1F320};
constexpr ImplementationID kImageAttributesImpl{0x1F321};
constexpr ImplementationID kPDFAttributesImpl{0x1F322};
constexpr ImplementationID kDataLinkReferenceImpl{0x1F323};
constexpr ImplementationID kDataLinkImpl{0x1F324};
constexpr ImplementationID kImportResourceCmdDataImpl{0x1F325};
constexpr ImplementationID kReplaceCmdDataImpl{0x1F326};
constexpr ImplementationID kPointListDataImpl{0x1F327};
constexpr ImplementationID kMatrixListDataImpl{0x1F328};
constexpr ImplementationID kImportResourceCmdImpl{0x1F329};
constexpr ImplementationID kReplaceCmdImpl{0x1F32A};
constexpr ImplementationID kCenterContentCmdImpl{0x1F32B};
constexpr ImplementationID kFitContentPropCmdImpl{0x1F32C};
constexpr ImplementationID kFitContentToFrameCmdImpl{0x1F32D};
constexpr ImplementationID kFitFrameToContentCmdImpl{0x1F32E};
constexpr ImplementationID kMoveImageCmdImpl{0x1F32F};
constexpr ImplementationID kSetMatrixCmdImpl{0x1F330};

// Pictures beyond this many pixels a side, or in all, are refused rather than decoded.
constexpr int32 kMaxPictureSide = 1 << 15;
// This limit, 67,108,864 pixels, binds before the side limit does: 8192 by 8192 just passes, and a
// picture 32768 pixels wide may be at most 2048 high.
constexpr int64_t kMaxPicturePixels = int64_t(1) << 26;

// Holds no state: the bounds are read anew from the geometry on the same object, so they follow
// any change to it. Without a geometry the answer is a default rectangle.
class GraphicBoundsImpl : public CPMUnknown<IGraphicBounds> {
 public:
  using CPMUnknown::CPMUnknown;
  PMRect GetBounds() const override {
    InterfacePtr<IGeometry> g(this, IGeometry::kDefaultIID);
    return g ? g->GetStrokeBoundingBox() : PMRect();
  }
};

// The pixel size, resolution and format as read from the file when it was imported.
// ImportResourceCmd fills them in one call, so that size and resolution come from the same file.
class ImageAttributesImpl : public PersistentPart<IImageAttributes> {
 public:
  using PersistentPart::PersistentPart;
  int32 GetFormat() const override { return fFormat; }
  int32 GetPixelWidth() const override { return fW; }
  int32 GetPixelHeight() const override { return fH; }
  PMReal GetXResolution() const override { return fXRes; }
  PMReal GetYResolution() const override { return fYRes; }
  void Set(int32 format, int32 w, int32 h, PMReal x, PMReal y) override {
    Change(std::tie(fFormat, fW, fH, fXRes, fYRes), std::tuple(format, w, h, x, y));
  }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    // The order and types of the fields are the stored layout. Reordering them would make data
    // written earlier come back in the wrong fields.
    k2::XferFields(s, fFormat, fW, fH, fXRes, fYRes);
  }
  int32 fFormat = 0, fW = 0, fH = 0;
  PMReal fXRes = 72, fYRes = 72;
};

// Registered only on the PDF item class, which otherwise takes its parts from the image item
// class.
class PDFAttributesImpl : public PersistentPart<IPDFAttributes> {
 public:
  using PersistentPart::PersistentPart;
  int32 GetPageNumber() const override { return fPage; }
  int32 GetCrop() const override { return fCrop; }
  void Set(int32 page, int32 crop) override { Change(std::tie(fPage, fCrop), std::tuple(page, crop)); }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    k2::XferFields(s, fPage, fCrop);
  }
  int32 fPage = 0, fCrop = 0;
};

// The link is a persistent object of its own that holds nothing but the file's full name. The
// image points to it by UID through IDataLinkReference, so the two must be created and deleted
// together.
class DataLinkImpl : public PersistentPart<IDataLink> {
 public:
  using PersistentPart::PersistentPart;
  PMString GetFullName() const override { return f; }
  void SetFullName(const PMString& p) override { Change(f, p); }
  void ReadWrite(IPMStream* s, ImplementationID) override { k2::XferString(s, f); }
  PMString f;
};

// The caller fills the parameters in place through the reference; ImportResourceCmd::Do reads the
// database and the URI from them.
class ImportResourceCmdData : public CPMUnknown<IImportResourceCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  Params& GetParams() override { return f; }
  Params f;
};

// The old item may be a graphic frame or an image inside one; ReplaceCmd::Do finds out which. The
// new item must be an image that has no parent yet.
class ReplaceCmdData : public CPMUnknown<IReplaceCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  void Set(IDataBase* db, UID n, UID o) override {
    fDB = db;
    fNew = n;
    fOld = o;
  }
  IDataBase* GetDataBase() const override { return fDB; }
  UID GetNewItem() const override { return fNew; }
  UID GetOldItem() const override { return fOld; }
  IDataBase* fDB = nullptr;
  UID fNew, fOld;
};

// MoveImageCmd accepts a list of exactly one point, which then serves for all its items.
class PointListData : public CPMUnknown<IPointListData> {
 public:
  using CPMUnknown::CPMUnknown;
  std::vector<PMPoint>& GetPoints() override { return f; }
  std::vector<PMPoint> f;
};

// SetMatrixCmd takes either one matrix for all items or as many matrices as there are items,
// matched by position.
class MatrixListData : public CPMUnknown<IPMMatrixListData> {
 public:
  using CPMUnknown::CPMUnknown;
  std::vector<PMMatrix>& GetMatrices() override { return f; }
  std::vector<PMMatrix> f;
};

// Sets the global error with a text that is shown as it stands, not looked up as a translation
// key. It does not end the command, so the caller must return at once.
void FailWith(const std::string& message) {
  PMString m(message.c_str());
  m.SetTranslatable(false);
  ErrorUtils::PMSetGlobalErrorCode(kFailure, &m);
}

// Besides infinities and NaN this refuses a matrix that squeezes area to almost nothing: a scale
// of 0.001 both ways has determinant 1e-6 and passes, one of 1e-7 has 1e-14 and does not.
// Mirroring passes, because the sign of the determinant is dropped.
bool Finite(const PMMatrix& m) {
  for (PMReal v : {m.a, m.b, m.c, m.d, m.tx, m.ty})
    if (!std::isfinite(v)) return false;
  return std::fabs(m.Determinant()) > 1e-12;
}

// A resolution the file gets wrong falls back to the host's own.
PMReal SaneResolution(PMReal r) { return std::isfinite(r) && r >= 1 && r <= 100000 ? r : 72; }

// libtiff reads from memory through these.
struct TiffSource {
  // Borrowed from the caller of ReadTIFF, so the bytes must stay in place until the TIFF handle is
  // closed.
  const uint8_t* bytes;
  toff_t size;
  // May lie past the end after a seek; TiffRead then gives 0 bytes.
  toff_t pos;
};
// Gives at most what is left: with 100 bytes, position 90 and a request for 20, it copies 10 and
// says so. The short count is how libtiff learns that the data has ended.
tsize_t TiffRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  if (n < 0 || s->pos >= s->size) return 0;
  toff_t k = std::min<toff_t>(toff_t(n), s->size - s->pos);
  std::memcpy(buf, s->bytes + s->pos, size_t(k));
  s->pos += k;
  return tsize_t(k);
}
// The file is only opened for reading, yet TIFFClientOpen insists on a write procedure, so this
// one reports that nothing was written.
tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }
// Any whence other than SEEK_SET and SEEK_CUR counts from the end of the data.
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->pos : s->size;
  // Offsets are unsigned, so a sum beyond the range of toff_t would wrap round to a small
  // position. Such a seek is refused and the position stays where it was.
  if (off > ~toff_t(0) - base) return toff_t(-1);
  s->pos = base + off;
  return s->pos;
}
// There is nothing to release: the source is a local of ReadTIFF and the bytes belong to its
// caller.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffSource*>(h)->size; }
// Zero tells libtiff that the data cannot be mapped, which leaves TiffRead as the way in.
int TiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffUnmap(thandle_t, tdata_t, toff_t) {}

// Reading a header is not enough: a file whose header promises more than it holds is
// refused, so every strip is read (and the pixels dropped).
bool ReadTIFF(const uint8_t* bytes, size_t n, K2ImageFileInfo* info, std::string* message) {
  // The static initialiser runs this once per process. libtiff's handlers are global, so its
  // messages are silenced for other users of the library in the process too; failures here are
  // reported through message instead.
  static bool quiet = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)quiet;
  TiffSource src{bytes, toff_t(n), 0};
  // In the mode, "r" opens for reading and "m" turns memory mapping off. The handle keeps a
  // pointer to src, so src must outlive it.
  TIFF* tif = TIFFClientOpen("picture", "rm", &src, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                             TiffUnmap);
  if (!tif) return *message = "the TIFF file cannot be read", false;
  // TIFFGetField takes untyped variable arguments and writes through the pointers it gets. These
  // variables must keep exactly the widths libtiff uses for the tags: 32 bits for the sizes, 16
  // for the unit, float for the resolutions.
  uint32_t w = 0, h = 0;
  uint16_t unit = RESUNIT_INCH;
  float xr = 0, yr = 0;
  bool ok = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) == 1 && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) == 1;
  // The sides are compared unsigned, so that a huge value is not taken for a negative one, and
  // multiplied in 64 bits so that the product cannot overflow. This stands before the buffer is
  // allocated.
  if (!ok || w == 0 || h == 0 || w > uint32_t(kMaxPictureSide) || h > uint32_t(kMaxPictureSide) ||
      int64_t(w) * int64_t(h) > kMaxPicturePixels) {
    TIFFClose(tif);
    return *message = "the TIFF file gives no usable picture size", false;
  }
  tmsize_t stripSize = TIFFStripSize(tif);
  uint32_t strips = TIFFNumberOfStrips(tif);
  // TIFFReadEncodedStrip does not read tiled files, so these are refused. The strip size comes
  // from the file's header and decides the allocation below; it is capped at 8 bytes for each
  // allowed pixel, 512 MB.
  if (TIFFIsTiled(tif) || stripSize <= 0 || stripSize > tmsize_t(kMaxPicturePixels) * 8 || strips == 0) {
    TIFFClose(tif);
    return *message = "the TIFF file's picture data cannot be read", false;
  }
  // One buffer of full strip size serves for all strips; a shorter last strip fills only part of
  // it.
  std::vector<uint8_t> buf(static_cast<size_t>(stripSize));
  for (uint32_t s = 0; s < strips; s++)
    if (TIFFReadEncodedStrip(tif, s, buf.data(), stripSize) < 0) {
      TIFFClose(tif);
      return *message = "the TIFF file holds less picture data than its header says", false;
    }
  // The defaulted call supplies inches when the file names no unit.
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xr) != 1) xr = 72;
  // A file that gives no vertical resolution is taken to have square pixels.
  if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yr) != 1) yr = xr;
  TIFFClose(tif);
  // Dots per centimetre become dots per inch here: 118.11 per centimetre gives about 300.
  PMReal perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1;
  PMReal x = xr * perInch, y = yr * perInch;
  info->xRes = SaneResolution(x);
  info->yRes = SaneResolution(y);
  info->format = IImageAttributes::kTIFF;
  info->width = int32(w);
  info->height = int32(h);
  return true;
}

// Pixels per metre are whole numbers: a whole number of dots per inch stored so comes back
// within half a pixel per metre of itself, and is given back whole.
PMReal PerMetreToPerInch(uint32_t perMetre) {
  // For example, 72 dpi is stored as 2835 per metre, which comes back as 72.009; the difference of
  // 0.009 is below the 0.0127 allowed, so 72 is returned. 2850 gives 72.39, too far from 72, and
  // is returned unrounded.
  PMReal dpi = PMReal(perMetre) * 0.0254, whole = std::round(dpi);
  return std::fabs(dpi - whole) <= 0.5 * 0.0254 + 1e-9 ? whole : dpi;
}

// A PNG's pHYs chunk (before the picture data); false when it gives no physical size.
bool PNGResolution(const uint8_t* b, size_t n, PMReal* x, PMReal* y) {
  // Starts after the 8-byte signature. A chunk has 12 bytes besides its data: length, type and a
  // closing checksum, the last of which is not checked here.
  for (size_t pos = 8; pos + 12 <= n;) {
    uint32_t len = OzGetBE32(b + pos);
    const uint8_t* type = b + pos + 4;
    // The loop condition ensures that at least 12 bytes remain, so the subtraction cannot wrap.
    // Comparing this way also avoids adding a length from the file to the position.
    if (len > n - pos - 12) return false;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return false;
    if (std::memcmp(type, "pHYs", 4) == 0) {
      // The data starts at pos + 8: four bytes for x, four for y, then the unit at pos + 16, where
      // 1 means the metre.
      if (len != 9 || b[pos + 16] != 1) return false;  // unit 0: an aspect ratio only
      *x = PerMetreToPerInch(OzGetBE32(b + pos + 8));
      *y = PerMetreToPerInch(OzGetBE32(b + pos + 12));
      return true;
    }
    pos += 12 + size_t(len);
  }
  return false;
}

// The resolution in an EXIF block's first directory (a TIFF structure of its own).
bool EXIFResolution(const uint8_t* t, size_t n, PMReal* x, PMReal* y) {
  // This minimum also keeps the later n - 2 and n - 8 from wrapping below zero.
  if (n < 8) return false;
  // The block states its own byte order, II for little-endian and MM for big-endian, whatever the
  // JPEG around it uses. Offsets inside it count from t.
  bool le = t[0] == 'I' && t[1] == 'I';
  if (!le && !(t[0] == 'M' && t[1] == 'M')) return false;
  auto u16 = [&](size_t at) { return le ? OzGetLE<uint16_t>(t + at) : OzGetBE<uint16_t>(t + at); };
  auto u32 = [&](size_t at) { return le ? OzGetLE<uint32_t>(t + at) : OzGetBE<uint32_t>(t + at); };
  if (u16(2) != 42) return false;
  size_t ifd = u32(4);
  if (ifd > n - 2) return false;
  size_t count = u16(ifd);
  PMReal xr = 0, yr = 0;
  uint16_t unit = 2;  // inches unless it says otherwise
  // The entry count comes from the file, so the loop also stops at the last 12-byte entry that
  // lies wholly within the block.
  for (size_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= n; i++) {
    size_t e = ifd + 2 + 12 * i;
    uint16_t tag = u16(e), type = u16(e + 2);
    // A 16-bit value sits in the first two bytes of the entry's value field in either byte order,
    // so it is read at e + 8 directly.
    if (tag == 0x128 && type == 3) unit = u16(e + 8);
    if ((tag == 0x11A || tag == 0x11B) && type == 5) {
      // A rational does not fit into the entry, which therefore holds the offset of two 32-bit
      // numbers, numerator and denominator: 300 and 1 give 300. One that lies outside the block or
      // divides by zero is passed over, as if the tag were absent.
      size_t at = u32(e + 8);
      if (at > n - 8 || u32(at + 4) == 0) continue;
      (tag == 0x11A ? xr : yr) = PMReal(u32(at)) / PMReal(u32(at + 4));
    }
  }
  // The horizontal resolution is required, while a missing vertical one is copied from it. The
  // outputs are written only on success, so a false return leaves the caller's values alone.
  if (xr <= 0 || (unit != 2 && unit != 3)) return false;
  PMReal perInch = unit == 3 ? 2.54 : 1;
  *x = xr * perInch;
  *y = (yr > 0 ? yr : xr) * perInch;
  return true;
}

// A JPEG's density: the JFIF header's when it gives dots per inch or centimetre, else the
// EXIF block's; false when neither does.
bool JPEGResolution(const uint8_t* b, size_t n, PMReal* x, PMReal* y) {
  bool fromExif = false;
  // Starts after the two-byte start marker and goes from segment to segment. Anything but 0xFF
  // where a marker should begin ends the search.
  for (size_t pos = 2; pos + 4 <= n && b[pos] == 0xFF;) {
    uint8_t m = b[pos + 1];
    // A marker may be preceded by any number of 0xFF fill bytes; these are stepped over one at a
    // time.
    if (m == 0xFF) {
      pos++;
      continue;
    }
    if (m == 0xDA || m == 0xD9) break;  // the picture data: no header follows
    // The length counts its own two bytes but not the marker, hence dn = len - 2 for the contents
    // and a step of 2 + len to the next segment.
    size_t len = OzGetBE16(b + pos + 2);
    if (len < 2 || len > n - pos - 2) break;
    const uint8_t* d = b + pos + 4;
    size_t dn = len - 2;
    // After the five name bytes come two of version, then the unit at 7 and the densities at 8 and
    // 10. Unit 0 gives only an aspect ratio, so the search goes on to the EXIF block.
    if (m == 0xE0 && dn >= 12 && std::memcmp(d, "JFIF\0", 5) == 0 && (d[7] == 1 || d[7] == 2)) {
      PMReal perInch = d[7] == 2 ? 2.54 : 1;
      uint16_t xd = OzGetBE16(d + 8), yd = OzGetBE16(d + 10);
      if (xd != 0) {
        *x = xd * perInch;
        *y = (yd ? yd : xd) * perInch;
        return true;
      }
    }
    // The EXIF result is only kept in reserve: the loop continues, and a usable JFIF density found
    // later overwrites it.
    if (m == 0xE1 && !fromExif && dn > 6 && std::memcmp(d, "Exif\0\0", 6) == 0)
      fromExif = EXIFResolution(d + 6, dn - 6, x, y);
    pos += 2 + len;
  }
  return fromExif;
}

}  // namespace

// Recognises the format by its leading bytes, not by a file name, and proves that the pixels can
// be read before reporting a size. The info is reset first, so after a failure it holds defaults;
// message may be null.
bool K2ReadImageInfo(const uint8_t* bytes, size_t n, K2ImageFileInfo* info, std::string* message) {
  std::string ignored;
  if (!message) message = &ignored;
  *info = K2ImageFileInfo();
  if (!bytes || n < 8) return *message = "the file is no picture", false;
  // The number 42 in either byte order marks a classic TIFF. BigTIFF carries 43 and so ends at the
  // refusal below.
  if ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
      (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42))
    return ReadTIFF(bytes, n, info, message);
  bool png = std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0;
  bool jpeg = bytes[0] == 0xFF && bytes[1] == 0xD8;
  if (!png && !jpeg) return *message = "the file is no PNG, JPEG or TIFF picture", false;
  if (n > size_t(INT32_MAX)) return *message = "the picture file is too large", false;
  // Before any reading by the decoder: reading the size alone already builds the tables.
  if (jpeg && !OzJPEGTablesSound(bytes, n)) return *message = "the JPEG file's tables are damaged", false;
  int32_t w = 0, h = 0;
  if (!OzPictureSize(bytes, n, &w, &h)) return *message = "the picture file gives no usable size", false;
  if (w > kMaxPictureSide || h > kMaxPictureSide || int64_t(w) * h > kMaxPicturePixels)
    return *message = "the picture is larger than the host places", false;
  // Decoding proves the size: a header that promises more than the file holds fails here.
  if (!OzPictureDecodes(bytes, n, w, h)) return *message = "the picture file holds less than its header says", false;
  info->format = png ? IImageAttributes::kPNG : IImageAttributes::kJPEG;
  info->width = w;
  info->height = h;
  PMReal x = 72, y = 72;
  // A picture without a stated resolution is taken at 72 dpi. A stated one can still be useless,
  // such as a PNG with 0 pixels per metre, and SaneResolution turns that into 72 as well.
  if (!(png ? PNGResolution(bytes, n, &x, &y) : JPEGResolution(bytes, n, &x, &y))) x = y = 72;
  info->xRes = SaneResolution(x);
  info->yRes = SaneResolution(y);
  return true;
}

// Reads the whole file into memory, since the decoders work on bytes. When the file cannot be
// opened, info is left untouched; an empty file is refused by K2ReadImageInfo, where info is
// reset.
bool K2ReadImageFileInfo(const std::string& posixPath, K2ImageFileInfo* info, std::string* message) {
  std::string ignored;
  if (!message) message = &ignored;
  std::ifstream in(posixPath, std::ios::binary);
  if (posixPath.empty() || !in) return *message = "the picture file is missing", false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  return K2ReadImageInfo(bytes.data(), bytes.size(), info, message);
}

namespace {

// A CFString of UTF-8 text (the caller releases it); null for text that is empty or malformed.
CFStringRef CopyCFString(const std::string& utf8) {
  // Core Foundation counts the length in UTF-16 units, so a character outside the basic plane
  // counts as two.
  std::u16string units = OzUTF8ToUTF16(utf8);
  if (units.empty()) return nullptr;
  return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(units.data()), CFIndex(units.size()));
}

// The path in the given style of the file a URI names (the caller releases it); null when
// the URI names none.
CFStringRef CopyURIPath(const std::string& uri, CFURLPathStyle style) {
  CFStringRef s = CopyCFString(uri);
  CFURLRef url = s ? CFURLCreateWithString(nullptr, s, nullptr) : nullptr;
  CFStringRef path = url ? CFURLCopyFileSystemPath(url, style) : nullptr;
  if (url) CFRelease(url);
  if (s) CFRelease(s);
  return path;
}

}  // namespace

// Only absolute paths are accepted, since a relative one would be resolved against the process's
// current directory. On failure uri is left empty.
bool URIUtils::POSIXPathToURI(const std::string& path, std::string& uri) {
  uri.clear();
  if (path.empty() || path[0] != '/') return false;
  CFStringRef p = CopyCFString(path);
  CFURLRef url = p ? CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, false) : nullptr;
  // The string belongs to the URL and is not released here; it must be copied out before the URL
  // is released.
  CFStringRef s = url ? CFURLGetString(url) : nullptr;
  if (s) uri = OzCFStringUTF8(s);
  if (url) CFRelease(url);
  if (p) CFRelease(p);
  return !uri.empty();
}

bool URIUtils::URIToPOSIXPath(const std::string& uri, std::string& path) {
  path.clear();
  if (CFStringRef p = CopyURIPath(uri, kCFURLPOSIXPathStyle)) {
    path = OzCFStringUTF8(p);
    CFRelease(p);
  }
  return !path.empty();
}

bool URIUtils::IDFileToURI(const IDFile& file, std::string& uri) {
  return POSIXPathToURI(file.GetPOSIXPath(), uri);
}

namespace {

// The Mac's full name of a file (its HFS path); empty when it lies on no volume.
std::u16string HFSName(const std::string& uri) {
  std::u16string out;
  if (CFStringRef hfs = CopyURIPath(uri, kCFURLHFSPathStyle)) {
    out = OzCFStringUnits(hfs);
    CFRelease(hfs);
  }
  return out;
}

// Imports a picture file as an image item of its own, not yet on any spread.
class ImportResourceCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Place"); }
  // The file is checked and decoded before the first object is made, so an unreadable picture
  // leaves nothing in the database. The new image has no parent, which is what ReplaceCmd requires
  // of its new item.
  void Do() override {
    InterfacePtr<IImportResourceCmdData> data(this, IImportResourceCmdData::kDefaultIID);
    if (!data || !data->GetParams().db) return Fail();
    IDataBase* db = data->GetParams().db;
    std::string path, message;
    if (!URIUtils::URIToPOSIXPath(data->GetParams().uri, path)) return FailWith("the file to place is named wrongly");
    K2ImageFileInfo info;
    if (!K2ReadImageFileInfo(path, &info, &message)) return FailWith(message);
    UID image = db->NewUID(kImageItemBoss);
    Get<IImageAttributes>(db, image)->Set(info.format, info.width, info.height, info.xRes, info.yRes);
    // The bounds are the picture's physical size in points, 72 to the inch: 600 pixels at 300 dpi
    // become 144 points.
    Get<IGeometry>(db, image)->SetBoundingBox(
        PMRect(0, 0, info.width * 72.0 / info.xRes, info.height * 72.0 / info.yRes));
    UID link = db->NewUID(kDataLinkBoss);
    std::u16string full = HFSName(data->GetParams().uri);
    // Without an HFS name the link falls back to the POSIX path, so that it still names the file.
    if (full.empty()) full = OzUTF8ToUTF16(path);
    PMString name(reinterpret_cast<const UniChar*>(full.data()), int32(full.size()));
    name.SetTranslatable(false);
    Get<IDataLink>(db, link)->SetFullName(name);
    Get<IDataLinkReference>(db, image)->SetUID(link);
    // The item list is where the command's caller finds the new image.
    SetItemList(UIDList(db, image));
  }
};

// The graphic frame an image lies in; kInvalidUID.
UID FrameOf(IDataBase* db, UID image) {
  // The direct parent counts as a frame only if it carries IGraphicFrameData; an image with no
  // parent, or one under something else, gives kInvalidUID.
  auto h = Get<IHierarchy>(db, image);
  UID parent = h ? h->GetParentUID() : kInvalidUID;
  return Get<IGraphicFrameData>(db, parent) ? parent : kInvalidUID;
}

void DeleteImage(IDataBase* db, UID image) {
  // The link goes first, because its UID is known only from the image.
  if (auto ref = Get<IDataLinkReference>(db, image); ref && ref->GetUID().IsValid()) db->DeleteUID(ref->GetUID());
  db->DeleteUID(image);
}

// Puts an imported image into a graphic frame, or in place of an image in its frame. The
// new image sits at 100 % on the frame's inner top-left corner.
class ReplaceCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    InterfacePtr<IReplaceCmdData> data(this, IReplaceCmdData::kDefaultIID);
    IDataBase* db = data ? data->GetDataBase() : nullptr;
    if (!db) return Fail();
    UID image = data->GetNewItem(), old = data->GetOldItem();
    auto imageH = Get<IHierarchy>(db, image);
    // Refuses an item that is no image or that already has a parent, so that an image is never
    // taken out of another frame.
    if (!imageH || !Get<IGraphicBounds>(db, image) || imageH->GetParentUID().IsValid()) return Fail();
    UID frame = old;
    // A frame given directly passes -1 on to MoveItem; when an image is replaced this becomes the
    // old image's place among the frame's children.
    int32 at = -1;
    if (auto frameData = Get<IGraphicFrameData>(db, old)) {
      // Text is never thrown away to make room for a picture.
      if (frameData->GetTextContentUID().IsValid()) return Fail();
    } else {
      frame = FrameOf(db, old);
      if (!frame.IsValid() || !Get<IGraphicBounds>(db, old)) return Fail();
      // The index must be read before the old image is removed, as afterwards the frame no longer
      // knows it.
      at = Get<IHierarchy>(db, frame)->GetChildIndex(old);
      Get<IHierarchy>(db, frame)->RemoveChild(old);
      DeleteImage(db, old);
    }
    if (!LayoutUtils::MoveItem(db, image, frame, at)) return Fail();
    PMRect f = Get<IGeometry>(db, frame)->GetStrokeBoundingBox();
    PMRect i = Get<IGraphicBounds>(db, image)->GetBounds();
    // The matrix is replaced whole, so no earlier scale or rotation survives. With the frame's
    // corner at (10, 20) and the image's at (0, 0) the translation is (10, 20).
    Get<IGeometry>(db, image)->SetInnerToParentMatrix(PMMatrix::Translation(f.left - i.left, f.top - i.top));
    SetItemList(UIDList(db, image));
    SetTarget(db);
  }
};

// Base of the commands that fit and centre an image in its frame. Nothing happens to an
// image or frame without area: a scale from it would not be a number.
class ContentFitCmd : public CCommand {
 public:
  using CCommand::CCommand;
  // Gathers frame, geometry and both rectangles for each image and leaves the matrix to Fit. An
  // item without a frame fails the command, while one without area is merely skipped.
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    if (!db) return Fail();
    for (UID image : GetItemList()->UIDs()) {
      UID frame = FrameOf(db, image);
      auto geo = Get<IGeometry>(db, image);
      auto bounds = Get<IGraphicBounds>(db, image);
      if (!frame.IsValid() || !geo || !bounds) return Fail();
      PMRect f = Get<IGeometry>(db, frame)->GetStrokeBoundingBox(), i = bounds->GetBounds();
      // Written as a negated test so that a side that is NaN also counts as having no area.
      if (!(i.Width() > 0 && i.Height() > 0 && f.Width() > 0 && f.Height() > 0)) continue;
      Fit(db, frame, geo, f, i);
    }
  }
  // f is in the frame's inner coordinates and i in the image's own, before its matrix is applied.
  // Both have positive width and height when this is called.
  virtual void Fit(IDataBase* db, UID frame, IGeometry* geo, const PMRect& f, const PMRect& i) = 0;
  // The image at scales sx, sy, its top-left on the frame's inner top-left.
  static PMMatrix Placed(PMReal sx, PMReal sy, const PMRect& f, const PMRect& i) {
    // The leftmost matrix acts first: corner to origin, scale, then out to the frame. With an
    // image of 200 by 100 at (0, 0), a frame corner at (10, 10) and scales of 0.5, the image's far
    // corner goes to (100, 50) and then to (110, 60).
    return PMMatrix::Translation(-i.left, -i.top) * PMMatrix::Scale(sx, sy) * PMMatrix::Translation(f.left, f.top);
  }
};

class CenterContentCmd : public ContentFitCmd {
 public:
  using ContentFitCmd::ContentFitCmd;
  void Fit(IDataBase*, UID, IGeometry* geo, const PMRect& f, const PMRect& i) override {
    PMMatrix m = geo->GetInnerToParentMatrix();
    // Centres what the image covers after its present matrix, so scale and rotation are kept and
    // only a shift is added. If the frame spans 0 to 100 and the image 0 to 40, dx is 50 - 20 =
    // 30.
    PMRect now = TransformUtils::TransformRect(m, i);
    PMReal dx = (f.left + f.right) / 2 - (now.left + now.right) / 2;
    PMReal dy = (f.top + f.bottom) / 2 - (now.top + now.bottom) / 2;
    geo->SetInnerToParentMatrix(m * PMMatrix::Translation(dx, dy));
  }
};

class FitContentPropCmd : public ContentFitCmd {
 public:
  using ContentFitCmd::ContentFitCmd;
  void Fit(IDataBase*, UID, IGeometry* geo, const PMRect& f, const PMRect& i) override {
    // The smaller ratio lets the whole image fit without distortion: 200 by 100 in a frame of 100
    // by 100 gives ratios 0.5 and 1, so 0.5 is used and half the height stays empty.
    PMReal s = std::min(f.Width() / i.Width(), f.Height() / i.Height());
    geo->SetInnerToParentMatrix(Placed(s, s, f, i));
  }
};

class FitContentToFrameCmd : public ContentFitCmd {
 public:
  using ContentFitCmd::ContentFitCmd;
  void Fit(IDataBase*, UID, IGeometry* geo, const PMRect& f, const PMRect& i) override {
    // The two scales are independent, so the image fills the frame and is distorted when their
    // proportions differ.
    geo->SetInnerToParentMatrix(Placed(f.Width() / i.Width(), f.Height() / i.Height(), f, i));
  }
};

// The frame takes the bounds of its image; the image stays where it is on the spread.
class FitFrameToContentCmd : public ContentFitCmd {
 public:
  using ContentFitCmd::ContentFitCmd;
  void Fit(IDataBase* db, UID frame, IGeometry* geo, const PMRect&, const PMRect& i) override {
    // The image's matrix leads into the frame's inner coordinates, the same ones the frame's
    // bounding box is given in. Only the box is set and the image's matrix is left alone.
    Get<IGeometry>(db, frame)->SetBoundingBox(TransformUtils::TransformRect(geo->GetInnerToParentMatrix(), i));
  }
};

// Moves each image so that the top-left corner of its bounds lies on the point (pasteboard
// coordinates).
class MoveImageCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IPointListData> points(this, IPointListData::kDefaultIID);
    if (!db || !points || points->GetPoints().size() != 1) return Fail();
    PMPoint p = points->GetPoints()[0];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return Fail();
    for (UID image : GetItemList()->UIDs()) {
      auto geo = Get<IGeometry>(db, image);
      auto bounds = Get<IGraphicBounds>(db, image);
      UID frame = FrameOf(db, image);
      if (!geo || !bounds || !frame.IsValid()) return Fail();
      PMMatrix toPasteboard = TransformUtils::InnerToPasteboard(db, image);
      PMRect i = bounds->GetBounds();
      PMPoint now = toPasteboard.Transform(PMPoint(i.left, i.top));
      // The move is made in the frame's coordinates.
      PMMatrix frameToPasteboard = TransformUtils::InnerToPasteboard(db, frame), back = frameToPasteboard;
      // The target point can be brought into the frame's coordinates only if the frame's matrix
      // can be inverted.
      if (!back.Invert()) return Fail();
      // Both points go through the same inverse, so their difference is the shift as the frame
      // sees it: in a frame scaled to 200 %, 10 points on the pasteboard become 5.
      PMPoint a = back.Transform(now), b = back.Transform(p);
      // The shift comes after the image's own matrix, so the image's scale does not affect the
      // distance.
      geo->SetInnerToParentMatrix(geo->GetInnerToParentMatrix() * PMMatrix::Translation(b.x - a.x, b.y - a.y));
    }
  }
};

// Gives the items their inner-to-parent matrices: one for all, or one each. A matrix that
// is not finite or flattens the item is refused: it would leave the item without geometry.
class SetMatrixCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IPMMatrixListData> data(this, IPMMatrixListData::kDefaultIID);
    if (!db || !data) return Fail();
    const auto& m = data->GetMatrices();
    int32 n = GetItemList()->Length();
    if (m.empty() || (m.size() != 1 && int32(m.size()) != n)) return Fail();
    // The matrices are checked before the first item is touched, so a bad one late in the list
    // changes nothing.
    for (auto& x : m)
      if (!Finite(x)) return Fail();
    for (int32 k = 0; k < n; k++) {
      auto geo = Get<IGeometry>(db, (*GetItemList())[k]);
      if (!geo) return Fail();
      geo->SetInnerToParentMatrix(m.size() == 1 ? m[0] : m[size_t(k)]);
    }
  }
};

}  // namespace

// Joins the ids above to their classes and builds the item, link and command classes from them.
// The spline item class must be registered before this runs, because parts of it are looked up
// here.
void k2::RegisterPictureClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<GraphicBoundsImpl>(kGraphicBoundsImpl);
  M::RegisterImpl<ImageAttributesImpl>(kImageAttributesImpl);
  M::RegisterImpl<PDFAttributesImpl>(kPDFAttributesImpl);
  M::RegisterImpl<k2::PersistentValue<IDataLinkReference, UID>>(kDataLinkReferenceImpl);
  M::RegisterImpl<DataLinkImpl>(kDataLinkImpl);
  M::RegisterImpl<ImportResourceCmdData>(kImportResourceCmdDataImpl);
  M::RegisterImpl<ReplaceCmdData>(kReplaceCmdDataImpl);
  M::RegisterImpl<PointListData>(kPointListDataImpl);
  M::RegisterImpl<MatrixListData>(kMatrixListDataImpl);
  M::RegisterClass(kImageItemBoss, kInvalidClass,
                   {{IHierarchy::kDefaultIID, kHostHierarchyImpl},
                    {IGeometry::kDefaultIID, kHostGeometryImpl},
                    {IGraphicBounds::kDefaultIID, kGraphicBoundsImpl},
                    {IImageAttributes::kDefaultIID, kImageAttributesImpl},
                    {IDataLinkReference::kDefaultIID, kDataLinkReferenceImpl}});
  // Pictures are copied, deleted and transformed as the page items are.
  std::vector<K2ImplEntry> itemParts;
  // A part the spline item does not have at this moment is left out without an error, and pictures
  // then go without it.
  for (PMIID iid : {IID_ISCRAPITEM, IID_ITRANSFORM})
    if (ImplementationID impl = M::GetImplementation(kSplineItemBoss, iid); impl.IsValid()) itemParts.push_back({iid, impl});
  M::RegisterAddIn(kImageItemBoss, itemParts, PluginID());
  // Based on the image item class, so a PDF item also has the hierarchy, geometry and bounds that
  // the commands here ask for.
  M::RegisterClass(kPDFItemBoss, kImageItemBoss, {{IPDFAttributes::kDefaultIID, kPDFAttributesImpl}});
  M::RegisterClass(kDataLinkBoss, kInvalidClass, {{IDataLink::kDefaultIID, kDataLinkImpl}});
  RegisterCommand<ImportResourceCmd>(kImportResourceCmdBoss, kImportResourceCmdImpl,
                                     {{IImportResourceCmdData::kDefaultIID, kImportResourceCmdDataImpl},
                                      {IBoolData::kDefaultIID, kBoolDataImpl}});
  RegisterCommand<ReplaceCmd>(kReplaceCmdBoss, kReplaceCmdImpl,
                              {{IReplaceCmdData::kDefaultIID, kReplaceCmdDataImpl}});
  // The centring and fitting commands need no data interface: they work from the item list alone.
  RegisterCommand<CenterContentCmd>(kCenterContentCmdBoss, kCenterContentCmdImpl);
  RegisterCommand<FitContentPropCmd>(kFitContentPropCmdBoss, kFitContentPropCmdImpl);
  RegisterCommand<FitContentToFrameCmd>(kFitContentToFrameCmdBoss, kFitContentToFrameCmdImpl);
  RegisterCommand<FitFrameToContentCmd>(kFitFrameToContentCmdBoss, kFitFrameToContentCmdImpl);
  RegisterCommand<MoveImageCmd>(kMoveImageCmdBoss, kMoveImageCmdImpl,
                                {{IPointListData::kDefaultIID, kPointListDataImpl}});
  RegisterCommand<SetMatrixCmd>(kSetMatrixCmdBoss, kSetMatrixCmdImpl,
                                {{IPMMatrixListData::kDefaultIID, kMatrixListDataImpl}});
}
