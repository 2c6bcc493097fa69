// Identifiers of the catalog plug-in: its range starts at 0x43A00. Class, interface,
// implementation and change ids are separate spaces, so the same number recurs.
#pragma once
#include "indesign/IDTypes.h"

constexpr uint32 kTabulonPrefix = 0x43A00;
constexpr PluginID kTabulonPluginID{0x43A01};
// The string list of the plug-in's texts by string key (command names).
constexpr ResID kTabulonStringKeys = 20100;

// Interfaces (and the protocols of their changes).
constexpr PMIID IID_IPREFSDATA{0x43A00};
constexpr PMIID IID_IDDSETNAME{0x43A01};  // IStringData on a document's workspace
constexpr PMIID IID_ITAGDATA{0x43A03};
constexpr PMIID IID_IDDTUPLEDATA{0x43A04};
constexpr PMIID IID_ITABULONUPDATE{0x43A05};  // updates for host programs (ITabulonUpdate.h)
constexpr PMIID IID_ILINKMARKERPREFS{0x43A06};
constexpr PMIID IID_ITABULONSUITE{0x43A09};

// Classes.
constexpr ClassID kSetPrefsCmdBoss{0x43A09};
constexpr ClassID kSetDDSetCmdBoss{0x43A0A};
constexpr ClassID kSetItemTagCmdBoss{0x43A0B};
constexpr ClassID kSetDDTupleCmdBoss{0x43A0C};
constexpr ClassID kSetLinkMarkersShowingCmdBoss{0x43A0D};
constexpr ClassID kSetLinkMarkersUIColorCmdBoss{0x43A0E};
constexpr ClassID kLinkTagTextAttrBoss{0x43A0F};  // the link text attribute
constexpr ClassID kLinkMarkerTextAdornmentBoss{0x43A10};
constexpr ClassID kLinkMarkerFrameAdornmentBoss{0x43A11};
constexpr ClassID kLinkTagCellAttrBoss{0x43A12};  // the table-cell link attribute

// Changes announced by the commands (their class ids).
constexpr ClassID kTabulonPrefsChangedMessage{0x43A09};
constexpr ClassID kTabulonDDSetChangedMessage{0x43A0A};
constexpr ClassID kTabulonLinkChangedMessage{0x43A0B};
constexpr ClassID kTabulonDDTupleChangedMessage{0x43A0C};
constexpr ClassID kTabulonLinkMarkersChangedMessage{0x43A0D};
constexpr ClassID kTabulonLinkMarkerColorChangedMessage{0x43A0E};

// Implementations.
constexpr ImplementationID kTabulonPrefsDataImpl{0x43A06};
constexpr ImplementationID kTabulonPersistPrefsDataImpl{0x43A07};
constexpr ImplementationID kTabulonSetPrefsCmdImpl{0x43A08};
constexpr ImplementationID kTabulonDDTupleDataImpl{0x43A09};
constexpr ImplementationID kTabulonPersistDDTupleDataImpl{0x43A0A};
constexpr ImplementationID kTabulonSetDDTupleCmdImpl{0x43A0B};
constexpr ImplementationID kTabulonSetDDSetCmdImpl{0x43A0C};
constexpr ImplementationID kTabulonSetMarkersShowingCmdImpl{0x43A0D};
constexpr ImplementationID kTabulonSetMarkersUIColorCmdImpl{0x43A0E};
constexpr ImplementationID kTabulonPersistStringDataImpl{0x43A10};
constexpr ImplementationID kTabulonPersistLinkTagDataImpl{0x43A16};
constexpr ImplementationID kTabulonLinkTagTableAttrReportImpl{0x43A27};
constexpr ImplementationID kTabulonLinkTagDataImpl{0x43A2A};
constexpr ImplementationID kTabulonTALinkTagReportImpl{0x43A2B};
constexpr ImplementationID kTabulonTALinkTagImpExpImpl{0x43A2C};
constexpr ImplementationID kTabulonLinkTagTextAdornmentImpl{0x43A2D};
constexpr ImplementationID kTabulonLinkTagFrameAdornmentImpl{0x43A2E};
constexpr ImplementationID kTabulonSetItemLinkTagCmdImpl{0x43A2F};
constexpr ImplementationID kTabulonLinkMarkerPrefsImpl{0x43A30};
constexpr ImplementationID kTabulonCellLinkTagImpExpImpl{0x43A48};
constexpr ImplementationID kTabulonUpdateImpl{0x43A04};
