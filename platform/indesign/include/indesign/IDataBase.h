// Databases: each document keeps its objects in one database, and the session has one of
// its own. Objects are addressed by UID within their database; the root object of a
// document's database is the document itself.
//
// A database is saved to one SQLite file, written whole in one transaction into a new file
// that then replaces the old one, so a failure never leaves a half-saved document. The
// tables (all integers are the 32-bit values of the host's identifiers):
//   db_info(key TEXT PRIMARY KEY, value INTEGER)   "format" = 1, "root" = root UID,
//                                                   "next_uid" = the next UID to hand out
//   objects(uid INTEGER PRIMARY KEY, class INTEGER) one row per object
//   data(uid INTEGER, impl INTEGER, bytes BLOB,     one row per persistent implementation:
//        PRIMARY KEY(uid, impl))                    its ReadWrite bytes (IPMStream.h)
#pragma once
#include "indesign/K2Export.h"
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "indesign/IPMUnknown.h"

template <class T>
class K2Vector : public std::vector<T> {
 public:
  using std::vector<T>::vector;
  int32 Length() const { return int32(this->size()); }
};

class IDFile;

class K2_API IDataBase {
 public:
  // A new empty database. Documents get their root object from the new-document command.
  IDataBase();
  ~IDataBase();
  IDataBase(const IDataBase&) = delete;
  IDataBase& operator=(const IDataBase&) = delete;

  UID GetRootUID() const { return fRoot; }
  void SetRootUID(UID uid) { fRoot = uid; }
  // Interface iid of object uid, counted; null when there is no such object or interface.
  IPMUnknown* Instantiate(UID uid, PMIID iid) const;
  // The class of object uid; kInvalidClass for an unknown or deleted UID.
  ClassID GetClass(UID uid) const;
  bool IsValidUID(UID uid) const { return GetClass(uid) != kInvalidClass; }
  // Makes a new object of class cls and gives its UID (kInvalidUID for an unknown class).
  UID NewUID(ClassID cls);
  // Removes the object; it lives on while callers still hold references to it. The
  // database keeps it aside, so that undoing the deletion gives back the same object, with
  // the observers attached to it and its own observers' attachments.
  bool DeleteUID(UID uid);
  std::vector<UID> GetUIDs() const;  // in UID order
  // Above every object's UID: an object made from now on gets this UID or a higher one.
  UID GetNextUID() const { return UID(fNextUID); }

  // Dirty marking: how often each object announced a change since the counts were reset.
  int32 GetDirtyCount(UID uid) const;
  void ResetDirtyCounts();
  bool IsModified() const { return fModified; }
  void SetModified(bool modified) { fModified = modified; }

  // The file the database was last saved to or opened from; empty before that.
  const std::string& GetSysFilePath() const { return fPath; }
  bool HasSysFile() const { return !fPath.empty(); }
  // The same as a host file spec; false before the first save or when the
  // file's folder is gone.
  bool GetSysFile(IDFile* file) const;
  // Saves every object to the file (see the table above). kSuccess or kFailure.
  // kFailure with the Mac OS reason in *why (dskFulErr, fLckdErr, ...) when it could not.
  ErrorCode SaveAs(const std::string& posixPath, int16_t* why = nullptr);
  // Opens a saved database; null (with *error set) when the file is no database.
  static IDataBase* Open(const std::string& posixPath, ErrorCode* error);

  // The state of one object: whether it exists, its class, and each persistent
  // implementation's bytes.
  struct ObjectState {
    bool exists = false;
    ClassID cls;
    std::map<ImplementationID, std::vector<uint8_t>> data;
    friend bool operator==(const ObjectState&, const ObjectState&) = default;
  };
  ObjectState CaptureState(UID uid) const;  // for files and copies
  void RestoreState(UID uid, const ObjectState& state);

  // Undo's own form of a state: each persistent implementation's bytes, or its shared state,
  // appended to a log that the command history keeps (a step's log is a few blocks, however
  // many objects it names). A mark says where an object's part of the log lies.
  struct UndoLog {
    std::vector<uint8_t> bytes;  // per implementation: its id, its length (or kShared), its bytes
    std::vector<std::shared_ptr<const void>> shared;
  };
  struct UndoMark {
    bool exists = false;
    ClassID cls;
    uint32 bytes = 0, bytesEnd = 0;  // in UndoLog::bytes
    uint32 shared = 0;               // the first of its shared states in UndoLog::shared
  };
  UndoMark CaptureUndo(UID uid, UndoLog* log) const;
  void RestoreUndo(UID uid, const UndoMark& mark, const UndoLog& log);

  // Host internals.
  K2Boss* GetBoss(UID uid) const;
  void NoteDirty(UID uid);
  // A deleted object is kept aside while an undo or redo step may give it back; once none
  // can, it is freed.
  bool IsRetired(UID uid) const { return fRetired.count(uid) != 0; }
  void ReleaseRetired(UID uid);

 private:
  // The object as a state to put back says (made, or of another class made again); null
  // when the state is that it does not exist, or its class cannot be made.
  K2Boss* Restoring(UID uid, bool exists, ClassID cls);
  // The slot that serves impl with a persistent side, or null.
  static IPMPersist* PersistOf(K2Boss* boss, ImplementationID impl);
  K2Boss* MakeObject(UID uid, ClassID cls);
  void DropObject(UID uid);
  void RetireObject(UID uid);
  // The live objects by UID: a vector indexed by UID, as UIDs are handed out in order;
  // a UID far beyond the objects there are (from a file) is kept in a map instead.
  class ObjectTable {
   public:
    K2Boss* Find(UID uid) const;
    void Put(UID uid, K2Boss* boss);
    K2Boss* Take(UID uid);  // null when absent
    std::vector<UID> UIDs() const;  // in UID order
    std::vector<K2Boss*> TakeAll();

   private:
    std::vector<K2Boss*> fNear;
    std::map<UID, K2Boss*> fFar;
    size_t fCount = 0;
  };
  ObjectTable fObjects;
  std::map<UID, K2Boss*> fRetired;  // deleted objects, kept while an undo or redo step names them
  // Objects of classes no loaded plug-in provides, kept as read so that saving the
  // document again loses nothing of an absent plug-in.
  std::map<UID, ObjectState> fOrphans;
  UID fRoot;
  uint32 fNextUID = 1;
  bool fModified = false;
  std::string fPath;
};

template <class T>
InterfacePtr<T>::InterfacePtr(IDataBase* db, UID uid, PMIID iid)
    : fP(db ? static_cast<T*>(db->Instantiate(uid, iid)) : nullptr) {}

// Interface T (under its default id) of object uid in db; null when there is none.
template <class T>
InterfacePtr<T> Get(IDataBase* db, UID uid) {
  return InterfacePtr<T>(db, uid, T::kDefaultIID);
}

class UIDRef {
 public:
  UIDRef() = default;
  UIDRef(IDataBase* db, UID uid) : fDB(db), fUID(uid) {}
  IDataBase* GetDataBase() const { return fDB; }
  UID GetUID() const { return fUID; }
  bool ExistsInDB() const { return fDB && fDB->IsValidUID(fUID); }
  friend bool operator==(const UIDRef&, const UIDRef&) = default;

 private:
  IDataBase* fDB = nullptr;
  UID fUID;
};
inline const UIDRef kInvalidUIDRef;

// A database and an ordered list of UIDs in it: command item lists, selections.
class UIDList {
 public:
  UIDList() = default;
  explicit UIDList(IDataBase* db) : fDB(db) {}
  UIDList(IDataBase* db, UID uid) : fDB(db), fUIDs{uid} {}
  explicit UIDList(const UIDRef& ref) : fDB(ref.GetDataBase()), fUIDs{ref.GetUID()} {}
  IDataBase* GetDataBase() const { return fDB; }
  int32 Length() const { return int32(fUIDs.size()); }
  bool IsEmpty() const { return fUIDs.empty(); }
  UID operator[](int32 i) const { return fUIDs[size_t(i)]; }
  UID At(int32 i) const { return (i >= 0 && i < Length()) ? fUIDs[size_t(i)] : kInvalidUID; }
  UID First() const { return At(0); }
  UIDRef GetRef(int32 i) const { return UIDRef(fDB, At(i)); }
  int32 Location(UID uid) const {
    for (int32 i = 0; i < Length(); i++)
      if (fUIDs[size_t(i)] == uid) return i;
    return -1;
  }
  bool Contains(UID uid) const { return Location(uid) >= 0; }
  void Append(UID uid) { fUIDs.push_back(uid); }
  void Insert(UID uid, int32 at) { fUIDs.insert(fUIDs.begin() + at, uid); }
  void Remove(int32 i) { fUIDs.erase(fUIDs.begin() + i); }
  void Clear() { fUIDs.clear(); }
  const std::vector<UID>& UIDs() const { return fUIDs; }
  friend bool operator==(const UIDList&, const UIDList&) = default;

 private:
  IDataBase* fDB = nullptr;
  std::vector<UID> fUIDs;
};

inline UIDRef GetUIDRef(const IPMUnknown* p) { return UIDRef(::GetDataBase(p), ::GetUID(p)); }
