// The host's own class and interface identifiers that plug-ins and the host layers use.
// Numbers the system's code quotes have exactly the host's value; the rest are the
// substitute's own, in 0x1F100..0x1F4FF of each space.
#pragma once
#include "indesign/IDTypes.h"

// Classes.
constexpr ClassID kCompoundCommandBoss{0x1017};
constexpr ClassID kSessionBoss{0x1F100};
constexpr ClassID kSessionWorkspaceBoss{0x1F101};
constexpr ClassID kDocBoss{0x1F102};
constexpr ClassID kDocWorkspaceBoss{0x1F103};
constexpr ClassID kSpreadBoss{0x1F104};
constexpr ClassID kMasterPagesBoss{0x1F105};
constexpr ClassID kPageBoss{0x1F106};
constexpr ClassID kDocumentLayerBoss{0x1F107};
constexpr ClassID kSpreadLayerBoss{0x1F108};
constexpr ClassID kSplineItemBoss{0x1F109};       // a graphic frame
constexpr ClassID kMultiColumnItemBoss{0x1F10A};  // the text columns inside a text frame
constexpr ClassID kGroupItemBoss{0x1F10B};
constexpr ClassID kTextStoryBoss{0x1F10C};
constexpr ClassID kFrameListBoss{0x1F10D};
constexpr ClassID kTextToolBoss{0x1D303};
constexpr ClassID kPointerToolBoss{0x1F110};
constexpr ClassID kTaggedTextImportFilterBoss{0x8A01};
constexpr ClassID kTextImportProviderBoss{0x1F111};

// Command classes.
constexpr ClassID kNewDocCmdBoss{0x1F120};
constexpr ClassID kOpenLayoutCmdBoss{0x1F121};
constexpr ClassID kSetDocNameCmdBoss{0x1F122};
constexpr ClassID kNewLayerCmdBoss{0x1F123};
constexpr ClassID kApplyMasterSpreadCmdBoss{5133};
constexpr ClassID kCloseDocCmdBoss{3590};
constexpr ClassID kMoveToLayerCmdBoss{0x1F124};  // the hierarchy's add/move command
constexpr ClassID kGroupCmdBoss{0x1F125};
constexpr ClassID kOverrideMasterPageItemCmdBoss{0x1F126};
constexpr ClassID kSetRulerPrefsCmdBoss{0x1F127};
constexpr ClassID kNewFrameCmdBoss{0x1F128};
constexpr ClassID kDeleteCmdBoss{0x1F129};
constexpr ClassID kOpenDocCmdBoss{0x1F12A};
constexpr ClassID kNewMasterSpreadCmdBoss{0x1F12C};
constexpr ClassID kInsertTextCmdBoss{0x1F12D};

// Change ids broadcast by the host.
constexpr ClassID kBeforeDoMessageBoss{4101};
constexpr ClassID kAfterDoMessageBoss{4102};
constexpr ClassID kMasterSpreadsCreatedMessage{5124};
constexpr ClassID kMasterItemsOverriddenMessage{5126};

// Services.
constexpr ServiceID kImportProviderService{0x7301};
constexpr ServiceID kNewDocSignalResponderService{3595};
constexpr ServiceID kOpenDocSignalResponderService{3598};
constexpr ServiceID kDocResponderService{3599};

// Document-list protocol of the session's subject.
constexpr PMIID IID_IDOCUMENTLIST{4114};
