// Persistent objects made by class in a document's database.
#include "indesign/IDataBase.h"
#include "indesign/K2Registry.h"

IPMUnknown* CreateObject(IDataBase* db, ClassID id, PMIID iid) {
  if (!db) return nullptr;
  UID uid = db->NewUID(id);
  if (!uid.IsValid()) return nullptr;
  IPMUnknown* p = db->Instantiate(uid, iid);
  if (!p) db->DeleteUID(uid);  // inside a command the roll-back forgets it altogether
  return p;
}
