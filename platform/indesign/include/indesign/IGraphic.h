// Pictures: image items placed in graphic frames, their links to files, and the commands
// that import, place, fit and move them.
//
// An image item is the one child of a graphic frame. Its inner bounds are the picture at
// 100 %: (0, 0, pixel width x 72 / horizontal resolution, pixel height x 72 / vertical
// resolution); its matrix places it in the frame's inner coordinates. The picture's size
// and resolution come from the file (PNG and JPEG through stb_image, TIFF through libtiff);
// nothing of the picture itself is decoded or kept.
//
//   command                       item list before -> after     data
//   kImportResourceCmdBoss        - -> the imported image        IImportResourceCmdData
//   kReplaceCmdBoss               -                              IReplaceCmdData
//   kCenterContentCmdBoss,        the image                      -
//   kFitContentPropCmdBoss,
//   kFitContentToFrameCmdBoss,
//   kFitFrameToContentCmdBoss
//   kMoveImageCmdBoss             the image                      IPointListData (pasteboard)
//   kSetMatrixCmdBoss             items                          IPMMatrixListData
// The fit and centre commands do nothing for an image whose bounds have no width or height.
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include <string>
#include <vector>

#include "indesign/IDataBase.h"
#include "indesign/PMString.h"
#include "indesign/IGenericData.h"

class IDFile;

// Of an image item: its bounds at 100 %, in its own coordinates.
class IGraphicBounds : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IGRAPHICBOUNDS;
  virtual PMRect GetBounds() const = 0;
};

// Of an image item: what its file said.
class IImageAttributes : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IIMAGEATTRIBUTES;
  enum Format : int32 { kUnknown = 0, kPNG = 1, kJPEG = 2, kTIFF = 3, kPDF = 4 };
  virtual int32 GetFormat() const = 0;
  virtual int32 GetPixelWidth() const = 0;
  virtual int32 GetPixelHeight() const = 0;
  virtual PMReal GetXResolution() const = 0;  // pixels per inch
  virtual PMReal GetYResolution() const = 0;
  virtual void Set(int32 format, int32 width, int32 height, PMReal xRes, PMReal yRes) = 0;
};

// Of a placed PDF page: the page placed (0-based) and the crop of the place preferences.
class IPDFAttributes : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPDFATTRIBUTES;
  virtual int32 GetPageNumber() const = 0;
  virtual int32 GetCrop() const = 0;
  virtual void Set(int32 page, int32 crop) = 0;
};

// Of an image item: the data link of its file.
class IDataLinkReference : public IValueData<UID> {
 public:
  static constexpr PMIID kDefaultIID = IID_IDATALINKREFERENCE;
  UID GetUID() const { return Get(); }
  void SetUID(UID link) { Set(link); }
};

// A link to a file: its full name is the file's path as the Mac names it (Volume:Folder:File).
class IDataLink : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IDATALINK;
  virtual PMString GetFullName() const = 0;
  virtual void SetFullName(const PMString& path) = 0;
};

class IImportResourceCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IIMPORTRESOURCECMDDATA;
  struct Params {
    IDataBase* db = nullptr;
    std::string uri;      // a "file://" URI
    int32 uiFlags = 0;    // 2: with the user interface (the substitute never shows one)
    bool optionA = false;
    bool optionB = false;
    UID target;           // kInvalidUID: the import stands alone until replaced
  };
  virtual Params& GetParams() = 0;
};

class IReplaceCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IREPLACECMDDATA;
  // newItem takes the place of oldItem: a graphic frame receives it as its content; an
  // image is replaced by it in its frame.
  virtual void Set(IDataBase* db, UID newItem, UID oldItem) = 0;
  virtual IDataBase* GetDataBase() const = 0;
  virtual UID GetNewItem() const = 0;
  virtual UID GetOldItem() const = 0;
};

class IPointListData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPOINTLISTDATA;
  virtual std::vector<PMPoint>& GetPoints() = 0;
};

class IPMMatrixListData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPMMATRIXLISTDATA;
  virtual std::vector<PMMatrix>& GetMatrices() = 0;  // one for all items, or one each
};

// Reads the size and resolution of a picture file; false, with a message, when the file is
// missing, of an unknown kind, or its header gives no sensible size.
struct K2ImageFileInfo {
  int32 format = 0;
  int32 width = 0, height = 0;
  PMReal xRes = 72, yRes = 72;
};
K2_API bool K2ReadImageFileInfo(const std::string& posixPath, K2ImageFileInfo* info, std::string* message);
K2_API bool K2ReadImageInfo(const uint8_t* bytes, size_t n, K2ImageFileInfo* info, std::string* message);

// "file://" URIs of host files.
class K2_API URIUtils {
 public:
  static bool IDFileToURI(const IDFile& file, std::string& uri);
  static bool POSIXPathToURI(const std::string& path, std::string& uri);
  static bool URIToPOSIXPath(const std::string& uri, std::string& path);
};

