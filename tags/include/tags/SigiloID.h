// Identifiers of the tagged-text plug-in: its range is 0xA8D00 to 0xA8DFF, and its error
// codes lie in the same range. Class, interface, implementation, widget and change ids are
// separate spaces, so one number serves in several.
#pragma once
#include "indesign/IDTypes.h"

constexpr uint32 kSigiloPrefix = 0xA8D00;
constexpr PluginID kSigiloPluginID{0xA8D01};
constexpr uint32 kSigiloErrorBase = 0xA8D00;

// Interfaces (and the protocols of their changes).
constexpr PMIID IID_ISIGILUMPREFS{0xA8D00};
constexpr PMIID IID_ISIGILUMSUITE{0xA8D01};
constexpr PMIID IID_IDOCLISTOBSERVER{0xA8D05};
constexpr PMIID IID_ISIGILUMDOCFILELIST{0xA8D06};

// Classes, and the change SetPrefsCmd announces.
constexpr ClassID kSigiloSetPrefsCmdBoss{0xA8D06};
constexpr ClassID kSigiloPrefsChangedMessage{0xA8D06};
constexpr ClassID kSigiloDocListBoss{0xA8D07};       // the document file list and its observer
constexpr ClassID kSigiloErrorStringBoss{0xA8D08};   // the error-string service
constexpr ClassID kSigiloPrefsPanelBoss{0xA8D09};    // the preferences panel (its controller)
constexpr ClassID kSigiloPrefsCreatorBoss{0xA8D0A};  // the panel's creator

// Implementations.
constexpr ImplementationID kSigiloPrefsImpl{0xA8D06};
constexpr ImplementationID kSigiloPersistPrefsImpl{0xA8D07};
constexpr ImplementationID kSigiloSetPrefsCmdImpl{0xA8D08};
constexpr ImplementationID kSigiloDocFileListImpl{0xA8D09};
constexpr ImplementationID kSigiloDocListObserverImpl{0xA8D0A};
constexpr ImplementationID kSigiloErrorStringImpl{0xA8D0B};
constexpr ImplementationID kSigiloErrorStringServiceImpl{0xA8D0C};
constexpr ImplementationID kSigiloPrefsPanelControllerImpl{0xA8D0D};
constexpr ImplementationID kSigiloPrefsPanelCreatorImpl{0xA8D0E};
constexpr ImplementationID kSigiloPrefsPanelServiceImpl{0xA8D0F};

// Widgets of the preferences panel.
constexpr WidgetID kSigiloPrefsPanelWidgetID{0xA8D02};
constexpr WidgetID kSigiloQuotesWidgetID{0xA8D03};
constexpr WidgetID kSigiloTagsWidgetID{0xA8D04};
constexpr WidgetID kSigiloErrorsWidgetID{0xA8D05};
constexpr WidgetID kSigiloFreezeWidgetID{0xA8D06};
constexpr WidgetID kSigiloDeleteWidgetID{0xA8D07};
constexpr WidgetID kSigiloType2WidgetID{0xA8D09};
constexpr WidgetID kSigiloType3WidgetID{0xA8D0A};
constexpr WidgetID kSigiloType4WidgetID{0xA8D0B};
constexpr WidgetID kSigiloNoHeaderWidgetID{0xA8D0D};
constexpr WidgetID kSigiloNoMergeWidgetID{0xA8D0E};
constexpr WidgetID kSigiloNoDefaultsWidgetID{0xA8D0F};

// Resources.
constexpr int32 kSigiloPrefsPanelRsrcID = 15030;
constexpr ResID kSigiloTextsList = 20000;     // prompts, error framing (items 11 to 15)
constexpr ResID kSigiloReaderErrors = 20001;  // the reader's error messages by code
constexpr ResID kSigiloAgentErrors = 20002;   // the import agent's error messages by code
constexpr ResID kSigiloAlertList = 20003;     // the registered alerts
constexpr ResID kSigiloStringKeys = 20004;    // texts by string key (step names)
constexpr int16 kSigiloAlertCount = 20;
constexpr int16 kSigiloExportRefusedAlert = 2;  // "could not be exported: ^0": what the writer refuses
constexpr int16 kSigiloImportFailedAlert = 1;  // "could not be imported": also tag text whose bytes are no characters
