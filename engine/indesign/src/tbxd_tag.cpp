// Link-tag access and key matching over the adapter classes.
#include "engine/tbxd_tag.h"

#include <cstring>
#include <memory>
#include <string>

#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "indesign/ISelectionManager.h"
#include "oz/OzPageItemIterator.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"

namespace {

// The story of a text item, or null.
XStory* NewStory(const OzPageItem& item) {
  if (!item.Exists() || !item.ContainsText()) return nullptr;
  // The holder releases a story that turns out invalid; forget() passes the reference of a valid
  // one to the caller, who keeps it in a StoryPtr.
  OzRef<XStory> story(new XStory(item));
  return story->IsValid() ? story.forget() : nullptr;
}
using StoryPtr = OzRef<XStory>;

bool Selected(const OzPageItem& item) {
  ISelectionManager* sel = SelectionUtils::GetActiveSelection();
  InterfacePtr<ILayoutSelectionSuite> suite(sel, ILayoutSelectionSuite::kDefaultIID);
  return suite && suite->IsPageItemSelected(item.GetUID());
}

// A key made from text bytes: control characters become spaces or go, spaces normalised.
void KeyFromBytes(StringPtr key, const UInt8* bytes, size_t n) {
  key[0] = 0;
  for (size_t i = 0; i < n && key[0] < 255; i++) {
    UInt8 b = bytes[i];
    if (b == '\t' || b == '\n' || b == '\r') b = ' ';
    else if (b < 0x20 || b == 0x7F) continue;
    // The first byte is the length and also the write position. The loop's limit of 255 keeps it
    // from wrapping to 0.
    key[++key[0]] = b;
  }
  tbxio_keynormalize(key);
}

}  // namespace

// ---- Box links

SInt16 tbxd_tagboxget(tbx_keyfield* link, SInt16* found, SInt16 keepbraces, const XPageItem& item,
                      SInt16 nokeyresolution) {
  // The return value says whether the item has a link, found whether its key was taken from
  // another link. With nokeyresolution set the key stays as stored.
  if (found) *found = 0;
  if (!link || !item.GetTag(link)) return 0;
  if (!nokeyresolution) {
    SInt16 f = tbxd_tagkeyfind(link, item, 0, keepbraces, 0, 0);
    if (found) *found = f;
  }
  return 1;
}

SInt16 tbxd_tagboxset(const XPageItem& item, const tbx_keyfield* link, SInt16 selecttext) {
  if (!item.SetTag(link)) return 0;
  // The text is selected only if the item itself is selected already, so linking other items
  // leaves the user's selection alone.
  if (selecttext && Selected(item)) {
    StoryPtr story(NewStory(item));
    if (story) story->SetSelection(0, story->GetLength(), true);
  }
  return 1;
}

SInt16 tbxd_tagboxdelete(const XPageItem& item) {
  item.SetTag(nullptr);
  return 1;
}

// ---- Text links

SInt16 tbxd_tagselget(tbx_keyfield* link, SInt16* found, SInt16* partial, long* start, long* end, SInt16 keepbraces,
                      const XPageItem& item) {
  if (found) *found = 0;
  StoryPtr story(NewStory(item));
  long s = 0, e = 0;
  short part = 0;
  if (!story || !link || !story->FindSelectedTag(link, &s, &e, &part)) return 0;
  if (partial) *partial = part;
  if (start) *start = s;
  if (end) *end = e;
  // The link's own bounds are passed on, not the selection's, so a search for a neighbouring key
  // starts at the link's edges.
  SInt16 f = tbxd_tagkeyfind(link, item, 1, keepbraces, s, e);
  if (found) *found = f;
  return 1;
}

SInt16 tbxd_tagselgetany(const XPageItem& item) {
  StoryPtr story(NewStory(item));
  return story && story->FindAnyTag(nullptr) ? 1 : 0;
}

SInt16 tbxd_tagtextset(const XPageItem& item, long start, long end, const tbx_keyfield* link) {
  StoryPtr story(NewStory(item));
  // start and end are local copies: if ApplyTag inserts or deletes a placeholder, the caller does
  // not learn of the moved end.
  return story && story->ApplyTag(&start, &end, link) ? 1 : 0;
}

SInt16 tbxd_tagseldelete(const XPageItem& item) {
  StoryPtr story(NewStory(item));
  long s = 0, e = 0;
  // The bounds are those of the whole first link found, so it is removed completely even if the
  // selection covers only a part.
  if (!story || !story->FindSelectedTag(nullptr, &s, &e, nullptr)) return 0;
  return story->ApplyTag(&s, &e, nullptr) ? 1 : 0;
}

// ---- Keys

SInt16 tbxd_tagselkeyfind(tbx_keyfield* found, const XPageItem& item, long position, SInt16 forward) {
  // Searches the story for the nearest link that yields a key, from position onwards or backwards
  // from just before it. Links with their own key count at once, content links only if their text
  // can be read; other kinds are skipped because they would need a search themselves.
  StoryPtr story(NewStory(item));
  if (!story) return 0;
  tbx_keyfield k;
  long s = 0, e = 0;
  for (int guard = 0; guard < 1 << 20; guard++) {
    bool more = forward ? story->FindFirstTag(&k, position, story->GetLength(), &s, &e)
                        : story->FindLastTag(&k, 0, position, &s, &e);
    if (!more) return 0;
    if (k.keytype == kTbxKeyOwn ||
        (k.keytype == kTbxKeyContent && tbxd_gettextcontents2key(&k, item, s, e, 0))) {
      if (found) *found = k;
      return 1;
    }
    // A rejected link is skipped as a whole: after one at 10 to 14 the search goes on from 14
    // forwards, or up to 10 backwards. No progress ends it.
    long next = forward ? e : s;
    if (next == position) return 0;
    position = next;
  }
  return 0;
}

// Looks for a key that a neighbouring item can offer. Groups are searched member by member, and
// the first hit wins.
SInt16 tbxd_tagkeyfind2(tbx_keyfield* found, const XPageItem& item) {
  if (item.IsGroupItem()) {
    for (int32_t i = 0; i < item.GetGroupMemberCount(); i++)
      if (tbxd_tagkeyfind2(found, XPageItem(item.GetNthGroupMember(i)))) return 1;
    return 0;
  }
  bool text = item.ContainsText(), picture = item.IsGraphicItem() || item.ContainsImage();
  if (!text && !picture) return 0;
  tbx_keyfield own;
  // An item with its own tag is judged by that tag alone: if it gives no key, the links in the
  // item's text are not tried.
  if (item.GetTag(&own)) {
    if (own.keytype == kTbxKeyOwn) {
      if (found) *found = own;
      return 1;
    }
    if (own.keytype == kTbxKeyContent) {
      SInt16 made = text ? tbxd_gettextcontents2key(&own, item, 0, 0, 1) : tbxd_getpiccontents2key(&own, item);
      if (made && found) *found = own;
      return made ? 1 : 0;
    }
    return 0;
  }
  // The search covers the whole story, so an item that continues another text item is passed over
  // and the story is left to the first one.
  if (text && !item.IsTableCell() && !item.GetPrevTextItem().Exists()) return tbxd_tagselkeyfind(found, item, 0, 1);
  return 0;
}

// Resolves the link's key by its type. The result is 1 only when the key came from another link; 0
// can still mean that the key was changed, as for content links.
SInt16 tbxd_tagkeyfind(tbx_keyfield* link, const XPageItem& item, SInt16 selection, SInt16 keepbraces, long start,
                       long end) {
  if (!link) return 0;
  tbx_keyfield hit;
  switch (link->keytype) {
    case kTbxKeyOwn:
      tbxd_mergekeys(link->key, link->key, keepbraces);
      return 0;
    // Searches outwards in rings: the text, the enclosing groups, the other cells of the table,
    // then the same again for the text item that holds this one.
    case kTbxKeyGroup: {
      OzPageItem p = item;
      bool first = true;
      for (int guard = 0; guard < 256 && p.Exists(); guard++) {
        bool got = false;
        // A box link does not look into its own item's text; that happens only for text links and
        // for the holders further out.
        if (selection || !first) got = tbxd_tagselkeyfind(&hit, XPageItem(p), 0, 1);
        if (!got && !p.IsTableCell()) {
          // from is the branch already searched. For an item in group A inside group B, A is tried
          // without the item, then B without A.
          OzPageItem from = p;
          for (OzPageItem g = p.GetOwningGroupItem(); !got && g.Exists(); from = g, g = g.GetOwningGroupItem())
            for (int32_t i = 0; !got && i < g.GetGroupMemberCount(); i++) {
              OzPageItem m = g.GetNthGroupMember(i);
              if (m != from) got = tbxd_tagkeyfind2(&hit, XPageItem(m));
            }
        }
        if (!got && p.IsTableCell()) {
          OzTableItem table = p.GetOwningTableItem();
          std::unique_ptr<IOzPageItemIterator> cells(table.NewCellIterator(nullptr));
          for (OzPageItem* c = cells ? cells->FirstObject() : nullptr; !got && c; c = cells->NextObject())
            if (*c != p) got = tbxd_tagkeyfind2(&hit, XPageItem(*c));
        }
        if (got) {
          tbxd_mergekeys(link->key, hit.key, keepbraces);
          return 1;
        }
        OzPageItem holder = p.GetOwningTextItem();
        if (!holder.Exists() || holder == p) break;
        p = holder;
        first = false;
      }
      // Without a hit the link's own key still goes through the merge, whereas the before and
      // following cases leave it untouched.
      tbxd_mergekeys(link->key, link->key, keepbraces);
      return 0;
    }
    case kTbxKeyBefore:
    case kTbxKeyFollowing: {
      bool forward = link->keytype == kTbxKeyFollowing;
      // Following starts at the link's end and before stops at its start, so the link cannot find
      // itself.
      bool got = selection && tbxd_tagselkeyfind(&hit, item, forward ? end : start, forward);
      OzPageItem p = item;
      for (int guard = 0; !got && guard < 256 && (p.IsInline() || p.IsTableCell()); guard++) {
        if (p.IsTableCell()) {
          // In a table the cells of the same row come first, in the search direction; only then
          // does the search move to the text around the table.
          OzTableItem table = p.GetOwningTableItem();
          std::unique_ptr<IOzPageItemIterator> row(table.NewRowCellIterator(p.GetTableCellAddress(), forward));
          for (OzPageItem* c = row ? row->FirstObject() : nullptr; !got && c; c = row->NextObject())
            if (*c != p) got = tbxd_tagkeyfind2(&hit, XPageItem(*c));
          if (got) break;
        }
        OzInlineItem anchor = p.GetOwningInlineItem();
        OzPageItem holder = p.GetOwningTextItem();
        if (!holder.Exists() || holder == p) break;
        long at = anchor.Exists() ? anchor.GetAnchorTextIndex() : 0;
        if (at < 0) break;
        // The anchor's own characters are left out: with one character at 12, following starts at
        // 13 and before looks at 11 and lower.
        got = tbxd_tagselkeyfind(&hit, XPageItem(holder), forward ? at + anchor.GetAnchorCharCount() : at, forward);
        p = holder;
      }
      if (!got) return 0;  // the key stays exactly as it is
      tbxd_mergekeys(link->key, hit.key, keepbraces);
      return 1;
    }
    case kTbxKeyContent:
      if (item.ContainsText())
        tbxd_gettextcontents2key(link, item, start, end, selection ? 0 : 1);
      else
        tbxd_getpiccontents2key(link, item);
      // The key comes from the item's own content, so this does not count as found elsewhere,
      // whether or not a key could be made.
      return 0;
    default:
      return 0;
  }
}

SInt16 tbxd_gettextcontents2key(tbx_keyfield* link, const XPageItem& item, long start, long end, SInt16 ownspan) {
  StoryPtr story(NewStory(item));
  if (!story || !link) return 0;
  // With ownspan the given bounds are ignored and replaced by the part of the story that this item
  // holds.
  if (ownspan) {
    start = item.GetTextStart();
    end = start + item.GetTextSpan();
  }
  if (end > story->GetLength()) end = story->GetLength();
  if (start < 0 || start > end) return 0;
  UInt8 bytes[256];
  // At most 255 bytes are fetched, the most a key can hold. An empty range gives an empty key and
  // still returns 1.
  unsigned long n = end > start ? story->GetPlatformText(start, end, bytes, sizeof bytes - 1) : 0;
  KeyFromBytes(link->key, bytes, n);
  return 1;
}

// Takes the file name without folders and extension: "Disk:Pics:lamp.02.tif" gives "lamp.02". Only
// the last dot after the last colon counts, so dots in folder names do no harm.
SInt16 tbxd_getpiccontents2key(tbx_keyfield* link, const XPageItem& item) {
  tstring path;
  if (!link || !item.GetContentsLinkPath(path) || path.empty()) return 0;
  size_t colon = 0;  // just after the last ":"
  for (size_t i = 0; i < path.length(); i++)
    if (path[i] == ':') colon = i + 1;
  size_t stop = path.length();
  for (size_t i = colon; i < path.length(); i++)
    if (path[i] == '.') stop = i;
  // Nothing is left before the extension, as in ".tif", or the path ends with a colon; the link
  // keeps its key.
  if (stop == colon) return 0;
  tstring name(path, colon, stop - colon);
  Str255 key;
  key[0] = 0;
  for (size_t i = 0; i < name.length() && key[0] < 255; i++) {
    UInt8 b = 0;
    OzUnicodeUtils::UniCharToSysChar(&name[i], 1, &b, 1);
    key[++key[0]] = b;
  }
  std::memcpy(link->key, key, size_t(key[0]) + 1);
  return 1;
}

// Returns 1 also when there is no prefix to add, and 0 with the key unchanged when both together
// exceed 255 bytes.
SInt16 tbxd_addglobalkeyprefix(tbx_keyfield* link, const tbxdd_tuple* tuple, ozlog_state*) {
  if (!link || !tuple || tuple->globalkeyprefix[0] == 0) return 1;
  int n = tuple->globalkeyprefix[0];
  if (n + link->key[0] > 255) return 0;
  // The ranges overlap, hence memmove, and the length byte is updated last because the move needs
  // the old one. Prefix "AB-" and key "104" give "AB-104" with length 6.
  std::memmove(link->key + 1 + n, link->key + 1, link->key[0]);
  std::memcpy(link->key + 1, tuple->globalkeyprefix + 1, size_t(n));
  link->key[0] = UInt8(link->key[0] + n);
  return 1;
}
