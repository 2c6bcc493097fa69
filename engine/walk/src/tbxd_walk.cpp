// The document walker: which items are visited and in which order, which links are
// skipped, what each opcode does with a link and how the result of every data-source
// call is reported.
#include "engine/tbxd_walk.h"

#include <cstring>
#include <memory>
#include <new>

#include "catalog/IPrefsData.h"
#include "catalog/tbxprefs.h"
#include "engine/tbxd_tag.h"
#include "engine/tbxio.h"
#include "engine/tbxmsg.h"
#include "indesign/IApplication.h"
#include "indesign/IPMUnknown.h"
#include "indesign/ITable.h"
#include "indesign/PlugIn.h"
#include "oz/InDesignTagPutter.h"
#include "oz/InDesignTagScanner.h"
#include "oz/OzPageItemIterator.h"
#include "oz/OzRefCountedObject.h"
#include "oz/OzSelection.h"
#include "oz/OzStream.h"
#include "oz/OzStringUtils.h"
#include "oz/OzTextStream.h"

namespace {

using StoryPtr = OzRef<XStory>;

// Gives an empty reference for an item that does not exist, holds no text or has no valid story,
// so callers test the reference alone before they use the story.
StoryPtr NewItemStory(const OzPageItem& item) {
  if (!item.Exists() || !item.ContainsText()) return StoryPtr();
  StoryPtr story(new XStory(item));
  if (!story->IsValid()) return StoryPtr();
  return story;
}

// [start0, end0) of `edited` (positions from its frame) became [start0, newend): the kept
// selection moves with it when it lies in that story.
void FollowEdit(tbxd_keptselection& kept, const XStory& edited, long start0, long end0, long newend) {
  if (!kept.story.GetUID().IsValid() || edited.GetTextModelUIDRef() != kept.story) return;
  // The kept selection counts from the start of the text model, the edit from the start of its
  // story, so the base is added first. With base 100, an edit of [5, 8) that now ends at 12 is
  // passed on as 105, 108 and 112. The length is read here, so this must be called after the edit.
  const long base = edited.GetStoryStart();
  tbxd_adjustselection(&kept.start, &kept.end, base + start0, base + end0, base + newend, base + edited.GetLength());
  // EntryScope's destructor puts the selection back at the kept range when this is set.
  kept.moved = true;
}

// What one walk hands down to every item.
struct Walk {
  // Null lets links of any key through; a non-null key limits updating and extracting to the links
  // that match it.
  ConstStr255Param searchkey;
  tbxd_opcode opcode;
  UInt16 flags;
  tbxdd_tuple* tuple;
  tbxio_state* source;
  tbxio_state* destination;
  tbxd_util* util;
  ozlog_state* log;
  // May be null when the caller wants no tally. Extraction also uses it as the running number for
  // sequence fields.
  long* count;
};

void Count(const Walk& w) {
  if (w.count) ++*w.count;
}

// The link names the walk's descriptor (its file name, without regard to case).
bool BelongsToDescriptor(const tbx_keyfield& link, const tbxdd_tuple* tuple) {
  // Without a descriptor no link belongs, so updating, extracting and collecting globals pass over
  // the link.
  if (!tuple) return false;
  UniChar name[256];
  tbxdd_getname(name, tuple);
  return ucsicmp(link.setname, name) == 0;
}

struct FieldInfo {
  // Stays negative when the descriptor has no field of the link's name; such a link counts as not
  // global.
  SInt16 index = -1;
  bool global = false;
};
FieldInfo FieldOf(const tbx_keyfield& link, const tbxdd_tuple* tuple) {
  FieldInfo f;
  f.index = tbxdd_getfieldidxbyname(tuple, link.field);
  // The index is tested first, so a negative one is not used to look up a field.
  f.global = f.index >= 0 && (tbxdd_fieldat(tuple, f.index)->flags1 & kTbxddGlobal);
  return f;
}

bool SearchKeyMisses(const Walk& w, const tbx_keyfield& link) {
  return w.searchkey && !tbxd_searchkeymatch(w.searchkey, link.key);
}

// Where a link sits, for global fields.
struct LinkPlace {
  // Both numbers stay -1 until the walker fills them in. For text links the page is set only when
  // the descriptor has global fields.
  long spread = -1;
  long page = -1;
};

// One link of an item (a box link: start and end -1; a text link: its range in story).
// Returns the handler's result: 1 go on, 0 stop the item.
SInt16 HandleLink(const Walk& w, const XPageItem& item, XStory* story, bool picture, tbx_keyfield link, long start,
                  long end, const LinkPlace& place) {
  // A negative start is the mark of a box link. The log range for it is -1 to -1, which names the
  // item without a text position.
  const bool boxlink = start < 0;
  const FieldInfo field = FieldOf(link, w.tuple);
  const bool ours = BelongsToDescriptor(link, w.tuple);
  const OzPageItem* logitem = &item;
  long logstart = boxlink ? -1 : start, logend = boxlink ? -1 : end;
  switch (w.opcode) {
    case kTbxdUpdateDocument: {
      // A skipped link returns 1, not 0, so that the remaining links of the item still get their
      // turn.
      if (!ours || field.global || link.keytype == kTbxKeyContent || SearchKeyMisses(w, link)) return 1;
      // Counted before the value is fetched, so a link whose fetch or injection fails is still in
      // the tally.
      Count(w);
      if (!boxlink) {
        // Only text links complete their key here. A box link already got its global prefix in
        // Walk1Box, before it came to this handler.
        tbxd_tagkeyfind(&link, item, 1, 0, start, end);
        if (!tbxd_addglobalkeyprefix(&link, w.tuple, w.log)) return 1;
      }
      tstring value;
      int32_t error = 0;
      Str255 errtext = {0};
      SInt16 rc = tbxio_getfieldwithkey(&value, &error, errtext, link.key, link.field, link.subfield, w.source,
                                        w.tuple);
      SInt16 action = tbxd_reportgetresult(rc, SInt16(w.flags), link.key, link.field, link.subfield, error, errtext,
                                           w.tuple, logitem, logstart, logend, w.log);
      // A negative action stops the item, 0 uses the fetched value, 2 uses the field's default
      // text, and anything else leaves the link as it stands and goes on.
      if (action < 0) return 0;
      SInt16 defaultdata = 0;
      if (action == 2) {
        // Without a default for a missing text, the document keeps its present content.
        if (!tbxd_getfielddefdata(&value, kTbxddDefTextNotFound, field.index, w.tuple)) return 1;
        defaultdata = 1;
      } else if (action != 0) {
        return 1;
      }
      if (picture) return tbxd_injectpicture(item, &value, defaultdata, &link, w.tuple, w.util, w.log);
      // Pictures have returned above, so a box link here is a text item and the story is set.
      if (boxlink) {
        // The whole story, keeping its selection where the text allows.
        long selstart = 0, selend = 0;
        // Read before the injection, because the replaced text may take the selection with it.
        story->GetSelection(&selstart, &selend, OzStory::kLeanNone);
        long oldlength = story->GetLength();
        SInt16 r = tbxd_injecttext(item, story, 0, oldlength, &value, defaultdata, &link, w.tuple, w.util, w.log);
        long newlength = story->GetLength();
        // The whole story is the edited range. If it grows from 10 to 14 characters, [0, 10)
        // became [0, 14), and both the kept and the local selection are adjusted by that.
        FollowEdit(w.util->kept, *story, 0, oldlength, newlength);
        tbxd_adjustselection(&selstart, &selend, 0, oldlength, newlength, newlength);
        story->SetSelection(selstart, selend, false);
        return r;
      }
      // The selection is not touched here: WalkTextLinks compares the story length around this
      // call and adjusts its positions.
      return tbxd_injecttext(item, story, start, end, &value, defaultdata, &link, w.tuple, w.util, w.log);
    }
    case kTbxdReplaceKeys: {
      if (link.keytype != kTbxKeyOwn || field.global) return 1;
      SInt16 changed = 0;
      // A failure stops the item. On success the link itself holds the new key data, and the
      // changed flag tells whether it has to be written back to the document.
      if (!tbxd_injectkeydata(&link, &changed, w.opcode, w.flags, item, logstart, logend, w.tuple, w.source, w.log))
        return 0;
      // Links that need no new key are left untouched and are not counted.
      if (!changed) return 1;
      Count(w);
      if (boxlink) {
        if (!tbxd_tagboxset(item, &link, 0)) {
          ozlog_log(w.log, kOzLogLevel5, logitem, -1, -1, kMsgNoStory, "");
          return 0;
        }
        return 1;
      }
      long s = start, e = end;
      story->ApplyTag(&s, &e, &link);
      return 1;
    }
    case kTbxdUpdateData: {
      if (!ours || field.global || SearchKeyMisses(w, link)) return 1;
      Count(w);
      if (!boxlink) {
        tbxd_tagkeyfind(&link, item, 1, 0, start, end);
        if (!tbxd_addglobalkeyprefix(&link, w.tuple, w.log)) return 1;
      }
      // Both extractors leave their result in the work record, from where the store call below
      // takes it. A box link on text covers the whole story, from 0 to its length.
      SInt16 ok = picture ? tbxd_extractpicture(item, &link, w.tuple, w.util, w.log)
                          : tbxd_extracttext(item, story, boxlink ? 0 : start, boxlink ? story->GetLength() : end,
                                             &link, w.tuple, w.util, w.log);
      if (!ok) return 0;
      SInt16 ignored = 0;
      int32_t error = 0;
      Str255 errtext = {0};
      SInt16 rc = tbxio_setfieldwithkey(&ignored, &error, errtext, &w.util->extracted, link.key, link.field,
                                        link.subfield, w.source, w.destination, w.tuple,
                                        (w.flags & kTbxdWalkCreateRecords) ? 1 : 0);
      if (!tbxd_reportsetresult(43, rc, link.key, link.field, link.subfield, error, errtext, w.tuple, logitem,
                                logstart, logend, w.log))
        return 0;
      // Results 0 and 17 go on to the global and sequence fields of the same record; after any
      // other result these are left out and the walk goes on to the next link.
      if (rc != 0 && rc != 17) return 1;
      // The values stored here were gathered by the earlier collecting pass. The spread and page
      // of the link select which of them go with this key.
      if (w.tuple->globalcount > 0 &&
          !tbxd_walkandextractglobalfields(place.spread, place.page, link.key, logitem, logstart, logend, w.source,
                                           w.destination, w.tuple, w.util, w.log))
        return 0;
      // The count already includes this link, so a tally that started at 0 gives 1 for the first
      // one. Without a counter there is no number to derive, and the sequence fields are skipped.
      if (!picture && w.tuple->sequencecount > 0 && w.count &&
          !tbxd_extractsequencefields(*w.count, link.key, logitem, logstart, logend, w.source, w.destination,
                                      w.tuple, w.util, w.log))
        return 0;
      return 1;
    }
    case kTbxdCollectGlobals: {
      // The reverse of the other opcodes, which pass over global fields: here nothing else is
      // read.
      if (!ours || !field.global) return 1;
      SInt16 ok = picture ? tbxd_extractpicture(item, &link, w.tuple, w.util, w.log)
                          : tbxd_extracttext(item, story, boxlink ? 0 : start, boxlink ? story->GetLength() : end,
                                             &link, w.tuple, w.util, w.log);
      // A global that cannot be extracted does not stop the item, unlike a failure while
      // extracting data.
      if (!ok) return 1;
      return tbxd_extractdata2globalfield(place.spread, place.page, field.index, logitem, w.tuple, w.util, w.log);
    }
    default:
      return 1;
  }
}

// Declared ahead because the walkers call each other: a box walks its text links, these walk the
// inline items, and an inline item may be a group or a table whose members are boxes again.
SInt16 Walk1Box(const Walk& w, const XPageItem& item, long start, long end, SInt16 single);

// Descends into nested groups by calling itself. A 0 from any depth ends the whole group and is
// handed up; a group without an iterator counts as done.
SInt16 Walk1Group(const Walk& w, const XPageItem& group) {
  std::unique_ptr<K2ChildItemIterator> members(group.NewGroupMemberIterator());
  if (!members) return 1;
  for (OzPageItem* m = members->FirstObject(); m; m = members->NextObject()) {
    XPageItem member(*m);
    // Start and end of -1 stand for the whole story, and single is 0, so members are subject to
    // the same skipping rules as items met on a spread.
    SInt16 r = member.IsGroupItem() ? Walk1Group(w, member) : Walk1Box(w, member, -1, -1, 0);
    if (!r) return 0;
  }
  return 1;
}

// The inline items anchored in [start, end) of the story, while the result is 1.
SInt16 WalkInlineItems(const Walk& w, XStory* story, long start, long end) {
  std::unique_ptr<K2InlineItemIterator> inlines(story->NewInlineItemIterator(start, end, true));
  if (!inlines) return 1;
  SInt16 r = 1;
  for (OzInlineItem* in = inlines->FirstObject(); in && r; in = inlines->NextObject()) {
    in->RecomposeThruThisInlineItem();
    if (in->IsAnchoredPageItem()) {
      XPageItem anchored(in->GetAnchoredPageItem());
      r = anchored.IsGroupItem() ? Walk1Group(w, anchored) : Walk1Box(w, anchored, -1, -1, 0);
    } else {
      // An anchored table: its cells once each (the story anchors the table itself; a
      // table frame shows only some rows).
      OzTableItem table;
      if (in->IsAnchoredTableFrameItem()) {
        table = in->GetAnchoredTableItem();
      } else if (InterfacePtr<IPMUnknown> model(in->Instantiate(ITableModel::kDefaultIID)); model) {
        // The model interface is asked for merely to learn whether the inline item is itself a
        // table; the table is then addressed by the inline item's own UID.
        table = OzTableItem(in->GetDocument(), in->GetUID());
      }
      if (!table.Exists()) continue;
      std::unique_ptr<IOzPageItemIterator> cells(table.NewCellIterator(nullptr));
      // A 0 from a cell ends this loop and, through the shared result, the loop over the inline
      // items as well.
      for (OzPageItem* c = cells ? cells->FirstObject() : nullptr; c && r; c = cells->NextObject())
        r = Walk1Box(w, XPageItem(*c), -1, -1, 0);
    }
  }
  return r;
}

SInt16 WalkTextLinks(const Walk& w, const XPageItem& item, SInt16 single, long start, long end) {
  // Without this test a story threaded through three frames would be walked three times. Cells are
  // exempt, and so is an item the caller named itself, which is walked from whichever frame was
  // given.
  if (!single && !item.IsTableCell() && item.GetPrevTextItem().Exists()) return 1;  // walked from its first frame
  StoryPtr story(NewItemStory(item));
  if (!story) {
    ozlog_log(w.log, kOzLogLevel5, &item, -1, -1, kMsgNoStory, "");
    return 0;
  }
  long selstart = 0, selend = 0;
  story->GetSelection(&selstart, &selend, OzStory::kLeanNone);
  const long length0 = story->GetLength();
  // A negative start selects the whole story; otherwise the end is cut to the story's length.
  long rangestart = start < 0 ? 0 : start;
  long rangeend = start < 0 ? length0 : end;
  if (rangeend > length0) rangeend = length0;
  LinkPlace place;
  place.spread = item.GetSpreadNumber();
  // Page numbers serve global fields alone, so they are not looked up when the descriptor has
  // none.
  const bool needpage = w.tuple && w.tuple->globalcount > 0;
  const bool oneframe = needpage && story->HasSingleTextItem();
  if (needpage) place.page = item.GetPageNumber();
  bool changed = false;
  SInt16 r = 1;
  long pos = rangestart;
  tbx_keyfield link;
  long ls = 0, le = 0;
  // Each round looks for the first link between pos and the end of the range, handles it and goes
  // on behind it. Since an update may change the text, all positions held across the call are
  // corrected before the next search.
  while (pos < rangeend && story->FindFirstTag(&link, pos, rangeend, &ls, &le)) {
    // A link can reach beyond the searched part, so it is cut to it. An empty rest ends the loop,
    // as pos would otherwise stand still.
    if (ls < pos) ls = pos;
    if (le > rangeend) le = rangeend;
    if (le <= ls) break;
    // In a story that runs through several frames the place is found anew for each link; in a
    // single frame the values set above hold throughout.
    if (needpage && !oneframe) {
      bool overset = false;
      OzPageItem frame = story->GetTextItemContaining(ls, &overset);
      place.page = frame.Exists() ? frame.GetPageNumber() : item.GetPageNumber();
      place.spread = frame.Exists() ? frame.GetSpreadNumber() : place.spread;
    }
    // The change in length is what shows that the handler altered the text. A replacement of equal
    // length needs no correction.
    const long before = story->GetLength();
    r = HandleLink(w, item, story.get(), false, link, ls, le, place);
    const long after = story->GetLength();
    if (after != before) {
      changed = true;
      long delta = after - before;
      tbxd_adjustselection(&selstart, &selend, ls, le, le + delta, after);
      FollowEdit(w.util->kept, *story, ls, le, le + delta);
      // If link [10, 14) grows by 5 in a range ending at 50, the range now ends at 55 and the link
      // at 19. The next search starts at 19, so injected text is not searched for links.
      rangeend += delta;
      le += delta;
    }
    // Tested after the corrections, so that a link which both changed the text and stopped the
    // item still leaves a usable selection to restore below.
    if (!r) break;
    pos = le;
  }
  if (changed) story->SetSelection(selstart, selend, false);
  // Inline items come after all text links, over the range as the edits left it, and not at all
  // when a link stopped the item.
  if (r) r = WalkInlineItems(w, story.get(), rangestart, rangeend);
  return r;
}

// Sorts out items that are neither text nor picture or that the settings exclude, then treats the
// item either as one box link or as a story with text links. Skipped items return 1, so the caller
// goes on.
SInt16 Walk1Box(const Walk& w, const XPageItem& item, long start, long end, SInt16 single) {
  const bool text = item.ContainsText();
  const bool picture = !text && item.IsGraphicItem();
  if (!text && !picture) return 1;
  const tbxprefs& settings = tbxd_settings();
  if (!single && text && !item.IsTableCell() && item.ContainsPrototypeStory()) return 1;
  // An item the caller named itself is handled even when pictures are to be ignored; the
  // hidden-layer test below makes no such exception.
  if (picture && !single && settings.IgnorePictures) return 1;
  if (settings.IgnoreHiddenLayers && item.OnHiddenLayer()) return 1;
  // Locked layers matter to the two opcodes that change the document. Extracting and collecting
  // only read, so they still visit them.
  if ((w.opcode == kTbxdUpdateDocument || w.opcode == kTbxdReplaceKeys) && item.OnLockedLayer()) return 1;

  tbx_keyfield link;
  SInt16 found = 0;
  // A link on the box takes the place of the links in its text: when one is found, the text links
  // and inline items of the item are not walked.
  if (!tbxd_tagboxget(&link, &found, 0, item, w.opcode == kTbxdReplaceKeys)) {
    if (!text) return 1;
    return WalkTextLinks(w, item, single, start, end);
  }
  StoryPtr story;
  // A picture goes on with an empty story; the handler's picture branches do not use it.
  if (text) {
    story = NewItemStory(item);
    if (!story) {
      ozlog_log(w.log, kOzLogLevel5, &item, -1, -1, kMsgNoStory, "");
      return 0;
    }
  }
  // Must come before the handler, which compares the search key and reads or stores data with the
  // key as it stands after this.
  if (!tbxd_addglobalkeyprefix(&link, w.tuple, w.log)) return 1;
  LinkPlace place;
  place.spread = item.GetSpreadNumber();
  place.page = item.GetPageNumber();
  return HandleLink(w, item, story.get(), picture, link, -1, -1, place);
}

// Entry points: the work record and a selection snapshot around one walk.
// A text selection is put back where the walk's edits moved it.
struct EntryScope {
  // The destructor's body runs before the members are destroyed, so the snapshot can still be told
  // the moved range there.
  OzSelectionSnapshot selection;
  tbxd_util* util = nullptr;
  OzRef<XDocument> owndocument;  // released after the work record that uses it
  ~EntryScope() {
    // The work record is null when Open failed, and then there is nothing to move.
    if (util && util->kept.moved) {
      auto* text = dynamic_cast<const OzTextSelection*>(selection.GetSaved().GetNth(0));
      if (StoryPtr story = text ? NewItemStory(text->GetItem()) : StoryPtr()) {
        // The way back from model to story positions: with a story start of 100, a kept start of
        // 112 becomes 12.
        const long base = story->GetStoryStart();
        selection.MoveText(OzTextRange(int32_t(util->kept.start - base), int32_t(util->kept.end - base)));
      }
    }
    tbxd_deleteutil(&util);
  }
  bool Open(XDocument* document, tbxdd_tuple* tuple, tbxio_state* destination, ozlog_state* log) {
    if (!tbxd_createutil(&util, tuple, document, destination)) {
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgNoWorkRecord, "");
      return false;
    }
    // A text selection is followed only when it is the sole thing selected; otherwise the kept
    // story stays unset and FollowEdit ignores the edits.
    if (selection.GetSaved().GetCount() == 1)
      if (auto* text = dynamic_cast<const OzTextSelection*>(selection.GetSaved().GetNth(0)))
        if (StoryPtr story = NewItemStory(text->GetItem())) {
          util->kept.story = story->GetTextModelUIDRef();
          util->kept.start = story->GetStoryStart() + text->GetRange().GetStart();
          util->kept.end = story->GetStoryStart() + text->GetRange().GetEnd();
        }
    return true;
  }
  bool Open(const OzPageItem& item, tbxdd_tuple* tuple, tbxio_state* destination, ozlog_state* log) {
    // Callers with just an item have no document object, so the scope makes one from the item's
    // database and owns it until the work record is gone.
    owndocument.reset(new XDocument(item.GetDataBase()));
    return Open(owndocument.get(), tuple, destination, log);
  }
};

}  // namespace

// While this handle is null or empty, tbxd_settings reads the session preferences instead.
Handle tbx_settingsh = nullptr;

const tbxprefs& tbxd_settings() {
  if (tbx_settingsh && *tbx_settingsh) return *reinterpret_cast<const tbxprefs*>(*tbx_settingsh);
  // Without the engine's working copy, the session preferences as they stand.
  static tbxprefs session;
  // Cleared on each call, so without a preferences interface all settings read as zero. The
  // reference returned is to this one static record, which the next call without a working copy
  // overwrites.
  std::memset(static_cast<void*>(&session), 0, sizeof session);
  if (InterfacePtr<IPrefsData> prefs(static_cast<IPrefsData*>(QuerySessionPreferences(IID_IPREFSDATA))); prefs)
    prefs->Copy(&session);
  return session;
}

// The walk of one item for callers that already hold a work record; it opens none and does not
// restore the selection.
SInt16 tbxd_walk1box(const XPageItem& item, long start, long end, ConstStr255Param searchkey, tbxd_opcode opcode,
                     UInt16 flags, SInt16 single, tbxdd_tuple* tuple, tbxio_state* source,
                     tbxio_state* destination, tbxd_util* util, ozlog_state* log, long* count) {
  Walk w{searchkey, opcode, flags, tuple, source, destination, util, log, count};
  // Without a work record, or with an opcode outside the known range, nothing is visited and the
  // result is 1, as for a skipped item.
  if (!util || opcode > kTbxdCollectGlobals || opcode < 0) return 1;
  return Walk1Box(w, item, start, end, single);
}

SInt16 tbxd_walk1group(const XPageItem& group, tbxd_opcode opcode, UInt16 flags, tbxdd_tuple* tuple,
                       tbxio_state* source, tbxio_state* destination, tbxd_util* util, ozlog_state* log,
                       long* count) {
  Walk w{nullptr, opcode, flags, tuple, source, destination, util, log, count};
  if (!util || opcode > kTbxdCollectGlobals || opcode < 0) return 1;
  return Walk1Group(w, group);
}

// Walks the spreads from first to last, or the pages when byspread is 0. Extraction with global
// fields takes two passes: the first collects the globals, the second stores the data. One work
// record serves both, as it carries the collected values across.
SInt16 tbxd_walkdocument(XDocument* document, SInt16 byspread, long first, long last, ConstStr255Param searchkey,
                         tbxd_opcode opcode, UInt16 flags, tbxdd_tuple* tuple, tbxio_state* source,
                         tbxio_state* destination, ozlog_state* log, long* count) {
  if (!document) return 0;
  EntryScope scope;
  if (!scope.Open(document, tuple, destination, log)) return 0;
  long firstspread = first, lastspread = last;
  // Pages are turned into the spreads that hold them, which are then cut to the spreads the
  // document has. The second pass filters by page, since a spread can hold pages outside the
  // range.
  if (!byspread) {
    firstspread = document->GetPageSpreadNumber(int32_t(first));
    lastspread = document->GetPageSpreadNumber(int32_t(last));
  }
  const long spreads = document->GetDocumentSpreadCount();
  if (firstspread < 0) firstspread = 0;
  if (lastspread >= spreads) lastspread = spreads - 1;
  // Has to finish before the main pass: a record may be written from a link that comes earlier in
  // the document than the global field it needs.
  if (opcode == kTbxdUpdateData && tuple && tuple->globalcount > 0) {
    // Whole spreads are read here even for a page range. The null counter keeps these visits out
    // of the tally, and the null search key lets all globals through.
    for (long s = firstspread; s <= lastspread; ++s) {
      tbxd_extractpagenums2global(document, s, tuple, scope.util, log);
      std::unique_ptr<IOzPageItemIterator> items(document->NewSpreadItemIterator(int32_t(s)));
      for (OzPageItem* i = items ? items->FirstObject() : nullptr; i; i = items->NextObject())
        tbxd_walk1box(XPageItem(*i), -1, -1, nullptr, kTbxdCollectGlobals, 0, 0, tuple, source, destination,
                      scope.util, log, nullptr);
    }
  }
  SInt16 result = 1;
  for (long s = firstspread; s <= lastspread; ++s) {
    std::unique_ptr<IOzPageItemIterator> items(document->NewSpreadItemIterator(int32_t(s)));
    for (OzPageItem* i = items ? items->FirstObject() : nullptr; i; i = items->NextObject()) {
      XPageItem item(*i);
      if (!byspread) {
        long page = item.GetPageNumber();
        if (page < first || page > last) continue;
      }
      // A 0 ends the item, not the walk. The value returned at the end is that of the last item
      // visited, or 1 when there was none.
      result = tbxd_walk1box(item, -1, -1, searchkey, opcode, flags, 0, tuple, source, destination, scope.util, log,
                             count);
    }
  }
  return result;
}

SInt16 tbxd_walkspread(XDocument* document, long spread, tbxd_opcode opcode, UInt16 flags, tbxdd_tuple* tuple,
                       tbxio_state* source, tbxio_state* destination, ozlog_state* log, long* count) {
  return tbxd_walkdocument(document, 1, spread, spread, nullptr, opcode, flags, tuple, source, destination, log,
                           count);
}

SInt16 tbxd_walkgroup(const XPageItem& group, tbxd_opcode opcode, UInt16 flags, tbxdd_tuple* tuple,
                      tbxio_state* source, tbxio_state* destination, ozlog_state* log, long* count) {
  EntryScope scope;
  if (!scope.Open(group, tuple, destination, log)) return 0;
  return tbxd_walk1group(group, opcode, flags, tuple, source, destination, scope.util, log, count);
}

SInt16 tbxd_walkbox(const XPageItem& item, tbxd_opcode opcode, UInt16 flags, tbxdd_tuple* tuple,
                    tbxio_state* source, tbxio_state* destination, ozlog_state* log, long* count) {
  EntryScope scope;
  if (!scope.Open(item, tuple, destination, log)) return 0;
  // Single is 1, so the item is walked even if it is a later frame of its story or a picture that
  // the settings would skip.
  return tbxd_walk1box(item, -1, -1, nullptr, opcode, flags, 1, tuple, source, destination, scope.util, log, count);
}

SInt16 tbxd_walkselection(const XPageItem& item, long start, long end, tbxd_opcode opcode, UInt16 flags,
                          tbxdd_tuple* tuple, tbxio_state* source, tbxio_state* destination, ozlog_state* log,
                          long* count) {
  EntryScope scope;
  if (!scope.Open(item, tuple, destination, log)) return 0;
  // A negative start would mean the whole story further down, so it is raised to 0. An end before
  // the start becomes an empty range, in which no text link is visited: -5 to 3 becomes 0 to 3,
  // and 8 to 3 becomes 8 to 8.
  if (start < 0) start = 0;
  if (end < start) end = start;
  return tbxd_walk1box(item, start, end, nullptr, opcode, flags, 1, tuple, source, destination, scope.util, log,
                       count);
}

SInt16 tbxd_walktable(const XTableItem& table, tbxd_opcode opcode, UInt16 flags, tbxdd_tuple* tuple,
                      tbxio_state* source, tbxio_state* destination, ozlog_state* log, long* count) {
  EntryScope scope;
  scope.owndocument.reset(new XDocument(table.GetDataBase()));
  if (!scope.Open(scope.owndocument.get(), tuple, destination, log)) return 0;
  std::unique_ptr<IOzPageItemIterator> cells(table.NewCellIterator(nullptr));
  // Unlike the document walk, the first cell that returns 0 ends the table.
  for (OzPageItem* c = cells ? cells->FirstObject() : nullptr; c; c = cells->NextObject())
    if (!tbxd_walk1box(XPageItem(*c), -1, -1, nullptr, opcode, flags, 0, tuple, source, destination, scope.util, log,
                       count))
      return 0;
  return 1;
}

// ---- The work record

SInt16 tbxd_createutil(tbxd_util** out, tbxdd_tuple* tuple, XDocument* document, tbxio_state* destination) {
  *out = nullptr;
  tbxd_util* util = new (std::nothrow) tbxd_util;
  if (!util) return 0;
  tbxd_initutilbase(util);
  // Set to null before either object is made, so that tbxd_deleteutil can clean up a half-built
  // record.
  util->scanner = nullptr;
  util->putter = nullptr;
  util->hasdocumentfolder = false;
  OzFile file;
  // The folder counts only with the flag beside it, which stays false for a document that has no
  // file.
  if (document && document->GetFile(file) && util->documentfolder.SetToParentFolderOf(file) == noErr)
    util->hasdocumentfolder = true;
  util->scanner = new (std::nothrow) InDesignTagScanner(document);
  util->putter = new (std::nothrow) InDesignTagPutter(-1);
  // Either allocation may give null and the scanner may report an error of its own; in each case
  // the whole record is given up and the caller gets 0 and a null pointer.
  if (!util->scanner || !util->putter || util->scanner->GetError() != 0) {
    tbxd_deleteutil(&util);
    return 0;
  }
  if (tuple && tuple->preamble && tuple->preamble[0]) {
    // Counted in units up to the terminator, which is not part of the text handed to the scanner.
    int32_t n = 0;
    while (tuple->preamble[n]) ++n;
    OzMemoryStreamAgent block(tuple->preamble, n);
    OzTextStream stream(&block, kOzStreamText);
    util->scanner->mFlags = kOzScanTags | kOzScanTypographic;
    CTagScannerAgent none;  // the preamble only sets the scanner's attributes
    // Scanned once here so that the attributes it sets are in place before the scanner is used on
    // field data. A failed reset leaves the preamble out without failing the record.
    if (util->scanner->Reset() == 0) util->scanner->Run(stream, &none);
  }
  // Without a destination the putter keeps the encoding it was made with.
  if (destination) {
    switch (destination->charset) {
      case kTbxioMacRoman: util->putter->mEncoding = OzTextEncoding(3); break;
      case kTbxioWinLatin1: util->putter->mEncoding = OzTextEncoding(2); break;
      default: util->putter->mEncoding = OzTextEncoding(5); break;
    }
  }
  *out = util;
  return 1;
}

// Takes the pointer by address and clears it, so a second call, or one after a failed creation,
// does nothing.
void tbxd_deleteutil(tbxd_util** util) {
  if (!util || !*util) return;
  delete (*util)->putter;
  delete (*util)->scanner;
  tbxd_freeutilbase(*util);
  delete *util;
  *util = nullptr;
}
