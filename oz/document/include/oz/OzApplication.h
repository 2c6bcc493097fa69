// OzApplication: what belongs to the host application rather than to one document: the
// front document, documents by database, new documents, page-size limits, installed fonts
// and web pages.
#pragma once
#include <cstdint>

#include "mac/MacTypes.h"

class IDataBase;
class IPMFont;
class OzDocument;

class OzApplication {
 public:
  // New OzDocument objects (count 1) that the caller releases; null when there is none.
  static OzDocument* QueryCurDoc();
  static OzDocument* QueryDoc(IDataBase* db);
  // A new document in one abortable sequence; null (and the global error code cleared)
  // when any of its commands fails. margins: left, top, right, bottom. pagesPerSpread 0: two
  // for facing pages, else one.
  static OzDocument* CreateDoc(const unsigned char* name, double width, double height, const double margins[4],
                               bool masterTextFrame, bool facingPages, int32_t pageCount, int32_t columnCount,
                               double gutter, bool columnsFlag, int32_t pagesPerSpread = 0);

  static int32_t GetMinPagesPerSpread();
  static int32_t GetMaxPagesPerSpread();
  static double GetMinPageWidth();
  static double GetMaxPageWidth();
  static double GetMinPageHeight();
  static double GetMaxPageHeight();

  // The installed font a full name ("Family Style", "Family-Style", a family alone)
  // names, counted; null when none does.
  static IPMFont* QueryFontByName(const unsigned char* name);
  static bool IsFontAvailable(const unsigned char* name);
  // Opens a Mac Roman URL in the user's browser; failures are silent.
  static void OpenURL(const char* url);
};
