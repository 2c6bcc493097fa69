// The document data of the catalog plug-in: the current data-descriptor reference on the
// session workspace, the data-set name on each document's workspace, and their commands.
//
// Stream of the descriptor reference (integers are the host stream's int32):
//   version  0x02020202 (written), or 0x01010101 (older, the same layout)
//   int32    alias length, 0 for none; then that many bytes of the folder's alias record
//   wide     descriptor name (int32 count of units, the units), cut to 255 units
//   wide     map name, converted to the system encoding and cut to 63 bytes
// A stream that starts with neither version word is the oldest layout, read from its first
// byte: the alias length and bytes, then the descriptor name as a system string (at most
// 254 units) and the map name as a system string (at most 63 bytes). In every layout the
// folder is then resolved from the alias, without asking anyone; an alias that does not
// resolve leaves the folder empty, which means no reference. A stream that ends early reads
// as no reference.
#include <cstring>
#include <vector>

#include "CatalogInternal.h"
#include "catalog/IDDTupleData.h"
#include "indesign/IApplication.h"
#include "indesign/HostIDs.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IGenericData.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "mac/MacMemory.h"
#include "oz/OzFile.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/OzUtils.h"
#include "oz/OzWorkspaceDataCmd.h"

namespace tabulon {

namespace {

constexpr int32 kDDTupleVersion = 0x02020202;
constexpr int32 kDDTupleVersionOld = 0x01010101;

void CopyName(UniChar* dst, const UniChar* src) {
  dst[0] = 0;
  if (src) ucscpy(dst, 256, src);
}
void CopyMapName(unsigned char* dst, const unsigned char* src) {
  dst[0] = 0;
  if (src) pstrcpyn(dst, src, 64);
}

// DDTupleData and, with kPersist, PersistDDTupleData, which also keeps the folder's alias,
// saves itself with the session and announces changes before they are made.
template <bool kPersist>
class DDTupleDataT : public std::conditional_t<kPersist, CPMPersist<IDDTupleData>, CPMUnknown<IDDTupleData>> {
  using Base = std::conditional_t<kPersist, CPMPersist<IDDTupleData>, CPMUnknown<IDDTupleData>>;

 public:
  explicit DDTupleDataT(K2Boss* boss) : Base(boss) {
    fName[0] = 0;
    fMap[0] = 0;
  }
  ~DDTupleDataT() override { SetAlias(nullptr); }

  bool Set(const OzFile& ddSet, const UniChar* ddName, const unsigned char* mapName) override {
    if constexpr (kPersist) {
      this->PreDirty(kTabulonPersistDDTupleDataImpl);
      AliasHandle alias = nullptr;
      if (ddSet.NewAliasMinimal(&alias) != noErr || !alias) {
        if (alias) DisposeHandle(reinterpret_cast<Handle>(alias));
        return false;
      }
      SetAlias(alias);
    }
    fSet = ddSet;
    CopyName(fName, ddName);
    CopyMapName(fMap, mapName);
    return true;
  }
  const OzFile& GrabDDSet() const override { return fSet; }
  const UniChar* GrabDDName() const override { return fName; }
  const unsigned char* GrabDDMapName() const override { return fMap; }

  void ReadWrite(IPMStream* s, ImplementationID) {
    if constexpr (kPersist) {
      if (s->IsWriting())
        Write(s);
      else
        Read(s);
    }
  }

 private:
  void SetAlias(AliasHandle alias) {
    if (fAlias) DisposeHandle(reinterpret_cast<Handle>(fAlias));
    fAlias = alias;
  }

  void Write(IPMStream* s) {
    int32 version = kDDTupleVersion;
    s->XferInt32(version);
    int32 n = fAlias ? int32(GetHandleSize(reinterpret_cast<Handle>(fAlias))) : 0;
    s->XferInt32(n);
    if (n > 0) s->XferByte(reinterpret_cast<uchar*>(*fAlias), n);
    XferWideField(s, fName, 256);
    XferSysFieldAsWide(s, fMap, 64, true);
  }

  void Read(IPMStream* s) {
    int32 word = 0;
    s->XferInt32(word);
    bool oldest = word != kDDTupleVersion && word != kDDTupleVersionOld;
    // The oldest layout starts with the alias length, which is what was just read.
    int32 n = word;
    if (!oldest) s->XferInt32(n);
    std::vector<uchar> bytes;
    // Read in steps, so a damaged length never makes a block larger than the stream.
    while (n > 0 && int32(bytes.size()) < n && s->GetStreamState() == IPMStream::kStreamStateGood) {
      size_t step = std::min<size_t>(size_t(n) - bytes.size(), 4096);
      size_t at = bytes.size();
      bytes.resize(at + step);
      s->XferByte(bytes.data() + at, int32(step));
    }
    UniChar name[256];
    Str63 map;
    if (oldest) {
      Str255 text;
      text[0] = 0;
      XferSysString(s, text);
      int32_t units = OzUnicodeUtils::SysCharToUniChar(text + 1, text[0], name, 254);
      name[units] = 0;
      text[0] = 0;
      XferSysString(s, text);
      pstrcpyn(map, text, 64);
    } else {
      XferWideField(s, name, 256);
      XferSysFieldAsWide(s, map, 64, true);
    }
    SetAlias(nullptr);
    fSet.reset();
    fName[0] = 0;
    fMap[0] = 0;
    if (n < 0 || s->GetStreamState() != IPMStream::kStreamStateGood) return;  // damaged: no reference
    if (!bytes.empty()) {
      Handle h = NewHandle(Size(bytes.size()));
      if (!h) return;
      std::memcpy(*h, bytes.data(), bytes.size());
      fAlias = reinterpret_cast<AliasHandle>(h);
      Boolean changed = false;
      fSet.ResolveAliasWithMountFlags(nullptr, fAlias, &changed, kResolveAliasFileNoUI);
    }
    CopyName(fName, name);
    CopyMapName(fMap, map);
  }

  OzFile fSet;          // the descriptor's folder; an empty name means no reference
  UniChar fName[256];   // the descriptor's file name, terminated
  Str63 fMap;           // the map name
  AliasHandle fAlias = nullptr;  // the folder's alias (persistent form only), owned
};
using DDTupleData = DDTupleDataT<false>;
using PersistDDTupleData = DDTupleDataT<true>;

// The document's data-set name: a host string that marks the document changed only when
// it really changes.
class PersistStringData : public CPMPersist<IStringData> {
 public:
  using CPMPersist::CPMPersist;
  void Set(const PMString& s) override {
    if (s == fString) return;
    PreDirty(kTabulonPersistStringDataImpl);
    fString = s;
  }
  const PMString& GetString() const override { return fString; }
  // A name cut short by a damaged stream would name another data set: it reads as none.
  void ReadWrite(IPMStream* s, ImplementationID) override {
    if (s->IsWriting()) return fString.ReadWrite(s);
    PMString read;
    read.ReadWrite(s);
    fString = s->GetStreamState() == IPMStream::kStreamStateGood ? read : PMString();
  }

 private:
  PMString fString;
};

// Stores its IDDTupleData as the session's current descriptor reference.
class SetDDTupleCmd : public OzWorkspaceDataCmd<IDDTupleData> {
 public:
  explicit SetDDTupleCmd(K2Boss* boss) : OzWorkspaceDataCmd(boss, IID_IDDTUPLEDATA, kTabulonDDTupleChangedMessage) {
    fName[0] = 0;
    fMap[0] = 0;
  }
  PMString* CreateName() override { return new PMString("43A1cSetDDTuple"); }

 private:
  void Keep(const IDDTupleData& target) override {
    fSet = target.GrabDDSet();
    ucscpy(fName, 256, target.GrabDDName());
    CopyMapName(fMap, target.GrabDDMapName());
  }
  void Restore(IDDTupleData& target) override { target.Set(fSet, fName, fMap); }
  // A folder that cannot be remembered is a failure the caller must hear of.
  bool Apply(IDDTupleData& target, const IDDTupleData& mine) override {
    return target.Set(mine.GrabDDSet(), mine.GrabDDName(), mine.GrabDDMapName());
  }
  OzFile fSet;
  UniChar fName[256];
  Str63 fMap;
};

// Sets the data-set name of the document in its item list.
class SetDDSetCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("43A1cSetDDSet"); }
  void Do() override {
    const UIDList* items = GetItemList();
    IDataBase* db = items->GetDataBase();
    InterfacePtr<IDocument> doc(db, db ? db->GetRootUID() : kInvalidUID, IDocument::kDefaultIID);
    if (doc) fWorkspace = doc->GetDocWorkSpace();
    InterfacePtr<IStringData> target(Workspace());
    InterfacePtr<IStringData> mine(this, IStringData::kDefaultIID);
    if (!doc || !target || !mine) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
    fPrevious = target->GetString();
    target->Set(mine->GetString());
  }
  void Undo() override {
    InterfacePtr<IStringData> target(Workspace());
    if (target) target->Set(fPrevious);
  }
  void Redo() override {
    InterfacePtr<IStringData> target(Workspace());
    InterfacePtr<IStringData> mine(this, IStringData::kDefaultIID);
    if (target && mine) target->Set(mine->GetString());
  }
  void DoNotify() override {
    InterfacePtr<ISubject> subject(fWorkspace.GetDataBase(), fWorkspace.GetUID(), ISubject::kDefaultIID);
    if (subject) subject->ModelChange(kTabulonDDSetChangedMessage, IID_IDDSETNAME, static_cast<ICommand*>(this));
  }

 private:
  IStringData* Workspace() const {
    IDataBase* db = fWorkspace.GetDataBase();
    return db ? static_cast<IStringData*>(db->Instantiate(fWorkspace.GetUID(), IID_IDDSETNAME)) : nullptr;
  }
  UIDRef fWorkspace;  // invalid until Do
  PMString fPrevious;
};

}  // namespace

void RegisterDocumentData(PluginID owner) {
  using M = K2ObjectModel;
  RegisterCommandClass<SetDDTupleCmd>(kSetDDTupleCmdBoss, kTabulonSetDDTupleCmdImpl,
                                      K2Impl<DDTupleData>(IID_IDDTUPLEDATA, kTabulonDDTupleDataImpl), owner);
  RegisterCommandClass<SetDDSetCmd>(kSetDDSetCmdBoss, kTabulonSetDDSetCmdImpl,
                                    {IStringData::kDefaultIID, kStringDataImpl}, owner);
  M::RegisterAddIn(kSessionWorkspaceBoss, {K2Impl<PersistDDTupleData>(IID_IDDTUPLEDATA, kTabulonPersistDDTupleDataImpl)},
                   owner);
  M::RegisterAddIn(kDocWorkspaceBoss, {K2Impl<PersistStringData>(IID_IDDSETNAME, kTabulonPersistStringDataImpl)},
                   owner);
}

}  // namespace tabulon
