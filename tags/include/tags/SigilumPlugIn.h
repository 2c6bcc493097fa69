// The tagged-text plug-in in the host: its plug-in object, its start and end (the alert
// list, the selection manager), the session's list of documents made from tag files with
// the observer that keeps it in step with the host's document commands, and the service
// that turns the plug-in's error codes into texts.
#pragma once
#include <utility>
#include <vector>

#include "indesign/IDFile.h"
#include "indesign/IErrorStringService.h"
#include "indesign/PlugIn.h"
#include "tags/SigiloID.h"

class IDataBase;

// On the application, beside DocListObserver (interface 0xA8D05).
class ISigilumDocFileList : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISIGILUMDOCFILELIST;
  // The file of the first pair with that database; null when it is not listed.
  virtual const IDFile* GetDocSysFile(const IDataBase* db) const = 0;
  // Appends a pair unless the database is listed already (the first file stays).
  virtual void AddDocFile(const IDataBase* db, const IDFile& file) = 0;
  virtual void RemoveDocFile(const IDataBase* db) = 0;
  virtual void RemoveAll() = 0;
};
// The application's list (counted); null while the plug-in is not registered.
ISigilumDocFileList* QuerySigilumDocFileList();

class SigilumPlugIn : public PlugIn {
 public:
  SigilumPlugIn() : PlugIn(kSigiloPluginID) {}
  void Register() override;
  bool16 Load(ISession* session) override;
  void Unload() override;
  void FixUpData(IDocument*) override {}
};

// Registers the alert list (string list 20003, 20 entries); true when that worked.
bool sigilo_init();
bool sigilo_exit();

namespace sigilo {
// Every class of the plug-in, as its module registers them.
void RegisterAll(PluginID owner);
// The observer attached to the session's document commands (Load), and detached (Unload).
void AttachDocListObserver(bool attach);
// The plug-in's resource file, made current while the facade imports.
void SetResourceFile(SInt16 refNum);
void RegisterFacade(PluginID owner);
}  // namespace sigilo
