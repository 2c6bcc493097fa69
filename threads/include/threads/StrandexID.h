// Identifiers of the text-thread plug-in: its range starts at 0xA6700. Class, interface,
// implementation and change ids are separate spaces, so one number serves in several.
#pragma once
#include "indesign/IDTypes.h"

constexpr uint32 kStrandexPrefix = 0xA6700;
constexpr PluginID kStrandexPluginID{0xA6702};
// The string list of the plug-in's texts by string key (command names, thread names).
constexpr ResID kStrandexStringKeys = 20200;

// Interfaces (and the protocols of their changes).
constexpr PMIID IID_IAUTOFLOWPREFSDATA{0xA6714};
constexpr PMIID IID_ISTRANDEXSUITE{0xA6715};
constexpr PMIID IID_ITEXTTHREADDATA{0xA6716};
constexpr PMIID IID_ITEXTTHREADLIST{0xA6717};
constexpr PMIID IID_ITEXTTHREADMANAGER{0xA6718};
constexpr PMIID IID_ITEXTTHREADUID{0xA6719};
constexpr PMIID IID_IDOCTHREADOBSERVER{0xA671A};
constexpr PMIID IID_ITHREADORPHANED{0xA671B};  // a frame list's IBoolData: orphaned
// OverrideMasterFrameCmd's second IUIDData: the page whose thread frames are continued.
constexpr PMIID IID_ICONTINUEDPAGEUIDDATA{0xA671C};

// Classes.
constexpr ClassID kStrandexSetAutoFlowPrefsCmdBoss{0xA671B};
constexpr ClassID kStrandexTextThreadBoss{0xA671C};
constexpr ClassID kStrandexNewTextThreadCmdBoss{0xA671D};
constexpr ClassID kStrandexSetTextThreadCmdBoss{0xA671F};
constexpr ClassID kStrandexDeleteTextThreadCmdBoss{0xA6720};
constexpr ClassID kStrandexSetTextThreadUIDCmdBoss{0xA6721};
constexpr ClassID kStrandexOverrideMasterFrameCmdBoss{0xA6725};
constexpr ClassID kStrandexSetThreadOrphanCmdBoss{0xA6727};
constexpr ClassID kStrandexDeferredFlowCmdBoss{0xA6728};

// Changes announced by the commands. The binding's change is its implementation's number.
constexpr ClassID kStrandexAutoFlowPrefsChangedMessage{0xA671B};
constexpr ClassID kStrandexTextThreadCreatedMessage{0xA671D};
constexpr ClassID kStrandexTextThreadRenamedMessage{0xA671F};
constexpr ClassID kStrandexTextThreadDeletedMessage{0xA6720};
constexpr ClassID kStrandexThreadOrphanChangedMessage{0xA6727};
constexpr ClassID kStrandexTextThreadUIDChangedMessage{0xA673E};

// Implementations.
constexpr ImplementationID kStrandexDocWatchResponderImpl{0xA6732};
constexpr ImplementationID kStrandexDocThreadObserverImpl{0xA6733};
constexpr ImplementationID kStrandexAutoFlowPrefsDataImpl{0xA6734};
constexpr ImplementationID kStrandexPersistAutoFlowPrefsDataImpl{0xA6735};
constexpr ImplementationID kStrandexSetAutoFlowPrefsCmdImpl{0xA6736};
constexpr ImplementationID kStrandexPersistTextThreadDataImpl{0xA6737};
constexpr ImplementationID kStrandexPersistTextThreadListImpl{0xA6738};
constexpr ImplementationID kStrandexTextThreadManagerImpl{0xA6739};
constexpr ImplementationID kStrandexNewTextThreadCmdImpl{0xA673A};
constexpr ImplementationID kStrandexSetTextThreadCmdImpl{0xA673C};
constexpr ImplementationID kStrandexDeleteTextThreadCmdImpl{0xA673D};
constexpr ImplementationID kStrandexSetTextThreadUIDCmdImpl{0xA673E};
constexpr ImplementationID kStrandexActionComponentImpl{0xA673F};
constexpr ImplementationID kStrandexOverrideMasterFrameCmdImpl{0xA6742};
constexpr ImplementationID kStrandexPersistUIDRefDataImpl{0xA6744};
constexpr ImplementationID kStrandexPersistBoolDataImpl{0xA6745};
constexpr ImplementationID kStrandexSetThreadOrphanCmdImpl{0xA6746};
constexpr ImplementationID kStrandexDocWatchServiceProviderImpl{0xA6747};
constexpr ImplementationID kStrandexTextThreadDataImpl{0xA6748};
constexpr ImplementationID kStrandexNullCmdImpl{0xA6749};
constexpr ImplementationID kStrandexSuiteASBImpl{0xA674D};
constexpr ImplementationID kStrandexSuiteLayoutCSBImpl{0xA674E};
constexpr ImplementationID kStrandexSuiteTextCSBImpl{0xA674F};
constexpr ImplementationID kStrandexTextThreadScriptImpl{0xA6753};
constexpr ImplementationID kStrandexScriptProviderImpl{0xA6754};
constexpr ImplementationID kStrandexPrefsScriptProviderImpl{0xA6755};
constexpr ImplementationID kStrandexErrorStringServiceImpl{0xA6756};
