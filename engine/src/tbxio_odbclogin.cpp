// The ODBC login prompt, and the engine front's interactive ODBC connection over it.
#include "engine/tbx_odbclogin.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/ozlog.h"
#include "engine/tbx.h"
#include "engine/tbxdd.h"
#include "mac/Appearance.h"
#include "mac/OzScriptedAnswers.h"

namespace {

// The login record the key filter edits while the dialog runs.
tbx_logininfo* tbx_lip = nullptr;

// These numbers must match the item order of the kTbxLoginDialogID resource. The two library items
// are alternatives: the prompt hides one of them each time.
enum : DialogItemIndex {
  kOK = 1,
  kCancel = 2,
  kSourceItem = 5,
  kUserItem = 7,
  kPasswordItem = 9,
  kLibraryTextItem = 13,
  kLibraryPopupItem = 14,
};

bool IsAsk(ConstStr255Param s) { return s[0] == 1 && s[1] == '?'; }

// Copies the length byte and the characters after it, so dst needs room for src[0] + 1 bytes.
void SetP(StringPtr dst, ConstStr255Param src) { std::memmove(dst, src, size_t(src[0]) + 1); }

// Wipes memory the compiler must not skip.
void Wipe(void* p, size_t n) {
  volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
  while (n--) *b++ = 0;
}

void SetItemText(DialogRef d, DialogItemIndex item, ConstStr255Param text) {
  Handle h = nullptr;
  GetDialogItem(d, item, nullptr, &h, nullptr);
  if (h) SetDialogItemText(h, text);
}

// Cuts characters from..to, counted from zero with `to` exclusive, after clamping both to the
// string. Removing 1..3 from "abcde" moves "de" down over "bc", zeroes the last two bytes and
// leaves "ade" with length 3.
void Remove(Str255 s, int32_t from, int32_t to) {
  from = std::clamp<int32_t>(from, 0, s[0]);
  to = std::clamp<int32_t>(to, from, s[0]);
  std::memmove(s + 1 + from, s + 1 + to, size_t(s[0] - to));
  // The move leaves copies of the last characters behind, which for a password must not linger.
  // The offset uses the old length, so this comes before the length changes.
  Wipe(s + 1 + s[0] - (to - from), size_t(to - from));
  s[0] = UInt8(s[0] - (to - from));
}

}  // namespace

// `present` is indexed by flavor, so both flavors must have the values 0 and 1. The minimum finds
// a flavor only if kTbxioODBCNone compares above both; with no library present it is what `flavor`
// receives.
int16_t tbx_queryodbclibs(int16_t present[2], tbxio_odbcflavor* flavor) {
  int16_t count = 0;
  tbxio_odbcflavor lowest = kTbxioODBCNone;
  for (tbxio_odbcflavor f : {kTbxioODBCDriverManager, kTbxioODBCiODBC}) {
    Str255 name;
    tbxio_getodbclibname(f, name);
    present[f] = tbxio_odbclibispresent(name) ? 1 : 0;
    if (present[f]) {
      ++count;
      lowest = std::min(lowest, f);
    }
  }
  if (flavor) *flavor = lowest;
  return count;
}

// Clears the whole buffers, not just the current length, since longer text may have stood there
// before. Both strings end up empty.
void tbx_wipelogin(tbx_logininfo* login) {
  if (!login) return;
  Wipe(login->password, sizeof login->password);
  Wipe(login->user, sizeof login->user);
}

// Returns 1 when the login is ready to use, with or without a dialog, and 0 on cancel, a null
// login or a dialog that cannot be made. A field holding just "?" asks for that value.
int16_t tbx_promptuserpass(tbx_logininfo* login) {
  if (!login) return 0;
  login->askuser = IsAsk(login->user);
  if (login->askuser) login->user[0] = 0;
  login->askpassword = IsAsk(login->password);
  if (login->askpassword) Wipe(login->password, sizeof login->password);
  login->asklibrary = 0;
  tbxio_odbcflavor flavor = kTbxioODBCNone;
  if (login->library[0] == 0) {
    // The user chooses only when both libraries are present. A single one is filled in silently,
    // and with none the name stays empty.
    login->asklibrary = tbx_queryodbclibs(login->present, &flavor) > 1;
    if (flavor != kTbxioODBCNone) tbxio_getodbclibname(flavor, login->library);
  }
  if (!login->askuser && !login->askpassword && !login->asklibrary) return 1;
  // A data-source name (no connection string) wants a user.
  if (login->user[0] == 0 && !std::memchr(login->source + 1, '=', login->source[0])) login->askuser = 1;

  DialogRef dialog = GetNewDialog(kTbxLoginDialogID, nullptr, reinterpret_cast<WindowRef>(-1));
  if (!dialog) {
    SysBeep(1);
    return 0;
  }
  SetItemText(dialog, kSourceItem, login->source);
  SetItemText(dialog, kUserItem, login->user);
  Str255 bullets;
  // One bullet per password byte keeps the field's selection offsets equal to offsets in the real
  // password, which the filter depends on.
  bullets[0] = login->password[0];
  std::memset(bullets + 1, kTbxPasswordBullet, bullets[0]);
  SetItemText(dialog, kPasswordItem, bullets);
  if (login->askuser) SelectDialogItemText(dialog, kUserItem, 0, 32767);
  else SelectDialogItemText(dialog, kPasswordItem, 0, 32767);
  ControlRef popup = nullptr;
  GetDialogItemAsControl(dialog, kLibraryPopupItem, &popup);
  if (login->asklibrary) {
    MenuRef menu = GetControlPopupMenuHandle(popup);
    for (int f = 0; f < 2; ++f)
      if (!login->present[f]) DisableMenuItem(menu, UInt16(f + 1));
    // Menu items count from 1 in flavor order, so flavor 0 is item 1. The same offset is taken off
    // again when the choice is read.
    SetControlValue(popup, SInt16(flavor + 1));
    HideDialogItem(dialog, kLibraryTextItem);
  } else {
    HideDialogItem(dialog, kLibraryPopupItem);
    Str255 shown;
    // The flavor is known only when the library was looked up here; a name the caller supplied is
    // shown as it is.
    if (flavor != kTbxioODBCNone) GetMenuItemText(GetControlPopupMenuHandle(popup), UInt16(flavor + 1), shown);
    else SetP(shown, login->library);
    SetItemText(dialog, kLibraryTextItem, shown);
  }
  SetDialogDefaultItem(dialog, kOK);
  SetDialogCancelItem(dialog, kCancel);

  // The filter gets no context argument, so it finds the login through this global. Restoring the
  // former value keeps an outer prompt working.
  tbx_logininfo* outer = tbx_lip;
  tbx_lip = login;
  DialogItemIndex hit = 0;
  do {
    ModalDialog(&tbx_promptuserpassfilter, &hit);
  } while (hit != kOK && hit != kCancel);
  tbx_lip = outer;

  if (hit == kOK) {
    Handle h = nullptr;
    GetDialogItem(dialog, kUserItem, nullptr, &h, nullptr);
    // Only the user is read back from the dialog. The password field holds bullets, and the filter
    // has already put the real characters into the login.
    if (h) GetDialogItemText(h, login->user);
    if (login->asklibrary) {
      SInt16 value = GetControlValue(popup);
      tbxio_getodbclibname(tbxio_odbcflavor(value - 1), login->library);
    }
  } else if (login->askpassword) {
    Wipe(login->password, sizeof login->password);  // typed, then cancelled
  }
  DisposeDialog(dialog);
  return hit == kOK ? 1 : 0;
}

// Runs before the dialog handles the event. True ends ModalDialog with `*item`; false lets the
// dialog go on with the event, possibly altered here. For the password field it repeats each edit
// on the real password.
Boolean tbx_promptuserpassfilter(DialogRef dialog, EventRecord* event, DialogItemIndex* item) {
  if (!event || (event->what != keyDown && event->what != autoKey)) return false;
  UInt8 c = UInt8(event->message & charCodeMask);
  bool command = (event->modifiers & cmdKey) != 0;
  if ((command && c == '.') || c == kEscapeCharCode) {
    *item = kCancel;
    return true;
  }
  if (c == kReturnCharCode || c == kEnterCharCode) {
    *item = kOK;
    return true;
  }
  DialogItemIndex focus = GetDialogKeyboardFocusItem(dialog);
  if (focus != kPasswordItem || !tbx_lip) return false;
  if (command) {  // no copying or pasting of the password
    SysBeep(1);
    // A null event leaves the dialog nothing to type, so field and password stay in step.
    event->what = nullEvent;
    return false;
  }
  if (c == kTabCharCode || (c >= kLeftArrowCharCode && c <= kDownArrowCharCode)) return false;
  TEHandle te = GetDialogTextEditHandle(dialog);
  // This is still the selection before the key takes effect, so the password must be edited at
  // these offsets.
  int32_t start = (**te).selStart, end = (**te).selEnd;
  StringPtr password = tbx_lip->password;
  if (start != end) {
    Remove(password, start, end);
    // Deleting a selection is complete here; any other key goes on to insert its character at
    // `start`.
    if (c == kBackspaceCharCode || c == kDeleteCharCode) return false;
  } else if (c == kBackspaceCharCode) {
    if (start > 0) Remove(password, start - 1, start);
    return false;
  } else if (c == kDeleteCharCode) {
    if (start < password[0]) Remove(password, start, start + 1);
    return false;
  }
  if (password[0] >= 255) {  // the field holds no more
    SysBeep(1);
    event->what = nullEvent;
    return false;
  }
  // Opens a one-byte gap: typing "c" at offset 2 of "abd" moves "d" from index 3 to 4, stores "c"
  // at 3 and makes the length 4.
  std::memmove(password + 2 + start, password + 1 + start, size_t(password[0] - start));
  password[1 + start] = c;
  password[0]++;
  event->message = (event->message & ~charCodeMask) | kTbxPasswordBullet;
  return false;
}

// ---- The interactive connection ----

namespace {

// The log session of an interactive open or close; a quiet call runs in its caller's.
void StartSession(SInt16 quiet, SInt16 title) {
  if (!quiet) ozlog_startsession(tbx_logstatep, title, 0, kOzLogLevel0, OzFourCC("OZTQ"));
}
void EndSession(SInt16 quiet) {
  if (!quiet) ozlog_endsession(tbx_logstatep, 0, nullptr);
}

}  // namespace

// The user and password are wiped on every outcome, cancel included, so the caller must fill them
// in again before another attempt.
SInt16 tbx_connectodbc(tbx_logininfo* login) {
  SInt16 made = 0;
  if (tbx_promptuserpass(login) == 1)
    made = tbxio_createstateodbc(&tbx_iostates[kTbxioODBC], tbx_ddtuplep, tbx_logstatep, login->source,
                                 login->user, login->password, login->library);
  tbx_wipelogin(login);
  return made ? 1 : 0;
}

SInt16 tbx_openodbcconn(SInt16 quiet) {
  // Closing comes first because it logs in a session of its own, which ends before this one
  // starts.
  tbx_closeodbcconn(quiet);
  StartSession(quiet, kTbxTitleOpenODBC);
  std::optional<OzWaitCursor> busy;
  if (!quiet) busy.emplace();
  SInt16 made = 0;
  if (tbx_ddtuplep) {
    // Prompting and wiping work on this copy, so the descriptor keeps its "?" entries and stored
    // values for the next open.
    tbx_logininfo login{};
    SetP(login.source, tbx_ddtuplep->odbcsource);
    SetP(login.user, tbx_ddtuplep->odbcuser);
    SetP(login.password, tbx_ddtuplep->odbcpassword);
    SetP(login.library, tbx_ddtuplep->odbclibrary);
    made = tbx_connectodbc(&login);
  }
  busy.reset();
  EndSession(quiet);
  tbx_taggerchangehints |= kTbxHintDataSource;
  return made ? 1 : 0;
}

SInt16 tbx_closeodbcconn(SInt16 quiet) {
  if (!tbx_iostates[kTbxioODBC]) return 1;
  StartSession(quiet, kTbxTitleCloseODBC);
  std::optional<OzWaitCursor> busy;
  if (!quiet) busy.emplace();
  tbxio_deletestate(&tbx_iostates[kTbxioODBC], tbx_ddtuplep, tbx_logstatep);
  busy.reset();
  EndSession(quiet);
  tbx_taggerchangehints |= kTbxHintDataSource;
  return 1;
}

SInt16 tbx_getdefaultodbclibname(StringPtr name) {
  if (tbx_ddtuplep && tbx_ddtuplep->odbclibrary[0]) {
    SetP(name, tbx_ddtuplep->odbclibrary);
    return 1;
  }
  // An empty cache means nothing has been found yet, so a failed search is repeated on the next
  // call.
  if (!tbx_defaultodbclibnamecache[0]) {
    for (tbxio_odbcflavor flavor : {kTbxioODBCiODBC, kTbxioODBCDriverManager}) {
      Str255 candidate;
      tbxio_getodbclibname(flavor, candidate);
      if (tbxio_odbclibispresent(candidate)) {
        SetP(tbx_defaultodbclibnamecache, candidate);
        break;
      }
    }
  }
  SetP(name, tbx_defaultodbclibnamecache);
  return name[0] ? 1 : 0;
}

// A library named in the descriptor is enough; its presence is not checked here.
SInt16 tbx_allowodbc() {
  Str255 name;
  return tbx_getdefaultodbclibname(name);
}
