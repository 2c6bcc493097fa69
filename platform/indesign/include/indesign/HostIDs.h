// Every identifier of the InDesign host substitute: classes, interfaces, services, change
// ids and protocols, in one place. Numbers the system's code quotes have exactly the host's
// value; the rest are the substitute's own, in 0x1F100..0x1F4FF of each space. Interface
// declarations take their kDefaultIID from here.
#pragma once
#include "indesign/IDTypes.h"

// ---- Interfaces (and the protocols named after them) ----
constexpr PMIID IID_ITEXTFOCUSEDIT{0x116};
constexpr PMIID IID_ISUBJECT{0x119};
constexpr PMIID IID_IOBSERVER{0x11A};
constexpr PMIID IID_IK2SERVICEREGISTRY{0x120};
constexpr PMIID IID_IAPPLICATIONWINDOW{0x144};
constexpr PMIID IID_IDOCUMENTLIST{0x158};  // also the application's document-list protocol
constexpr PMIID IID_ICLASSIDDATA{0x16C};
constexpr PMIID IID_IPROGRESSBARMANAGER{0x17D};
constexpr PMIID IID_ILAYOUTTARGET{0x17F};
constexpr PMIID IID_IINTEGRATORTARGET{0x19E};
constexpr PMIID IID_IIDLETASK{0x1F2};
constexpr PMIID IID_ITEXTMODEL{0x202};
constexpr PMIID IID_IFRAMELIST{0x23C};
constexpr PMIID IID_ITEXTTARGET{0x27E};
constexpr PMIID IID_ILAYERLIST{0x301};
constexpr PMIID IID_IDOCUMENTLAYER{0x302};
constexpr PMIID IID_ISPREADLIST{0x501};
constexpr PMIID IID_ISPREAD{0x502};
constexpr PMIID IID_IPAGESETUPPREFS{0x515};
constexpr PMIID IID_IPAGELIST{0x52C};
constexpr PMIID IID_IPAGECMDDATA{0x504};       // data of the add-page command (1288)
constexpr PMIID IID_IMARGINS{0x513};           // a page's margins
constexpr PMIID IID_ICOLUMNS{0x514};           // a page's columns
constexpr PMIID IID_INEWSPREADCMDDATA{0x516};  // data of the add-spread command (1285)
constexpr PMIID IID_IAPPLYMASTERCMDDATA{0x533};
constexpr PMIID IID_IDOCUMENT{0xE02};
constexpr PMIID IID_INEWDOCCMDDATA{0xE16};
constexpr PMIID IID_IINTDATA{0x1002};
constexpr PMIID IID_ILAYOUTCMDDATA{0x1005};  // data of the show-spread command (1338)
constexpr PMIID IID_IBOOLDATA{0x1003};
constexpr PMIID IID_ISTRINGDATA{0x1007};
constexpr PMIID IID_IMASTERSPREADLIST{0x1401};  // protocol 5121 of the document observer
constexpr PMIID IID_IMASTERSPREAD{0x1402};
constexpr PMIID IID_IOVERRIDEMASTERPAGEITEMDATA{0x1404};
constexpr PMIID IID_IMASTERPAGE{0x1407};
constexpr PMIID IID_ICONTROLLINGPAGEITEM{0x140C};
constexpr PMIID IID_IGEOMETRY{0x16C8};
constexpr PMIID IID_IGRAPHICFRAMEDATA{0x16CD};
constexpr PMIID IID_IHIERARCHY{0x2C04};  // also the protocol of structure changes
constexpr PMIID IID_IDELETECMD{0x2C0A};
constexpr PMIID IID_IPAGEITEMADORNMENTLIST{0x2C25};
constexpr PMIID IID_ISECTIONLIST{0x4C02};
constexpr PMIID IID_IOPENFILECMDDATA{0x730B};  // the file a document command works on
constexpr PMIID IID_ICLIPBOARDCONTROLLER{0x7514};
constexpr PMIID IID_IMULTICOLUMNTEXTFRAME{0xCA12};
constexpr PMIID IID_ITEXTFRAMECOLUMN{0xCA13};  // the composed frame (change 554's subject)
constexpr PMIID IID_ITOOL{0x1D010};            // also the tool-type of the toolbox queries
// Tagged text.
constexpr PMIID IID_IATTRIMPORTEXPORT{0x9301};  // a text attribute as tagged text
// The substitute's own.
constexpr PMIID IID_ICOMMAND{0x1F101};
constexpr PMIID IID_ICMDCOLLECTION{0x1F102};
constexpr PMIID IID_IUIDDATA{0x1F122};
constexpr PMIID IID_IREALDATA{0x1F123};
constexpr PMIID IID_IWORKSPACE{0x1F140};
constexpr PMIID IID_IMARGINCOLUMNPREFS{0x1F141};
constexpr PMIID IID_IRULERPREFS{0x1F142};  // an IBoolData of the document workspace
constexpr PMIID IID_IPASTEBOARD{0x1F152};
constexpr PMIID IID_ISPREADLAYER{0x1F162};
constexpr PMIID IID_ITEXTCOLUMNSIZER{0x1F172};
constexpr PMIID IID_INEWLAYERCMDDATA{0x1F180};
constexpr PMIID IID_INEWFRAMECMDDATA{0x1F181};
constexpr PMIID IID_IAPPLICATION{0x1F191};
constexpr PMIID IID_ISESSION{0x1F192};
constexpr PMIID IID_IPMFONT{0x1F1A0};
constexpr PMIID IID_IFONTMGR{0x1F1A2};
constexpr PMIID IID_IK2SERVICEPROVIDER{0x1F1B0};
constexpr PMIID IID_IIMPORTPROVIDER{0x1F1B1};
constexpr PMIID IID_IRESPONDER{0x1F1C0};
constexpr PMIID IID_ISIGNALMGR{0x1F1C1};
constexpr PMIID IID_IDOCUMENTSIGNALDATA{0x1F1C2};
constexpr PMIID IID_IERRORSTRINGSERVICE{0x1F1D1};
constexpr PMIID IID_ISTARTUPSHUTDOWN{0x1F1E0};
constexpr PMIID IID_ILAYOUTCONTROLDATA{0x1F1F0};
constexpr PMIID IID_ISELECTIONMANAGER{0x1F1F1};
constexpr PMIID IID_ITABLETARGET{0x1F1F2};
// Story strands, text focus and text utilities (ITextStrands.h).
constexpr PMIID IID_ITEXTSTRAND{0x209};
constexpr PMIID IID_IOWNEDITEMSTRAND{0x215};
constexpr PMIID IID_IWAXSTRAND{0x247};
constexpr PMIID IID_IPAGEITEMSHAPE{0x16CB};  // what selecting climbs to
constexpr PMIID IID_IUNICODEUTILS{0x421D};
constexpr PMIID IID_IPARAGRAPHSTRAND{0x1F240};
constexpr PMIID IID_ITEXTFOCUS{0x1F241};
constexpr PMIID IID_ICOPYSTORYRANGECMDDATA{0x1F242};
// Views and selection (ISelectionManager.h).
constexpr PMIID IID_ILAYOUTSELECTIONSUITE{0x1F430};
constexpr PMIID IID_ITEXTSELECTIONSUITE{0x1F431};
constexpr PMIID IID_ITABLESELECTIONSUITE{0x1F432};
constexpr PMIID IID_ILENGTHDATA{0x1F1F3};  // an IIntData: how many units a text command covers

// Page-item content: text frames, pictures, tables, anchored objects, graphic attributes.
constexpr PMIID IID_IANCHOR{0x282};
constexpr PMIID IID_IINLINEBOUNDS{0x3702};
constexpr PMIID IID_IREPLACECMDDATA{0x730A};
constexpr PMIID IID_IDATALINKREFERENCE{0x8C0F};
constexpr PMIID IID_ITABLEFRAME{0xB62E};
constexpr PMIID IID_ITEXTFRAMEOPTIONS{0x1F300};
constexpr PMIID IID_ITEXTOPTIONS{0x244};
constexpr PMIID IID_ITEXTINSET{0x1F301};
constexpr PMIID IID_ISTORYTHREAD{0x1F302};
constexpr PMIID IID_ISTORYTHREADDICT{0x1F303};
constexpr PMIID IID_IGRAPHICBOUNDS{0x1F304};
constexpr PMIID IID_IIMAGEATTRIBUTES{0x1F305};
constexpr PMIID IID_IPDFATTRIBUTES{0x1F306};
constexpr PMIID IID_IDATALINK{0x1F307};
constexpr PMIID IID_IIMPORTRESOURCECMDDATA{0x1F308};
constexpr PMIID IID_IPOINTLISTDATA{0x1F309};
constexpr PMIID IID_IPMMATRIXLISTDATA{0x1F30A};
constexpr PMIID IID_ITABLEMODEL{0x1F30B};
constexpr PMIID IID_ICELLCONTENT{0x1F30C};
constexpr PMIID IID_ITABLETEXTTHREADS{0x1F30D};
constexpr PMIID IID_ITABLELAYOUT{0x1F30E};
constexpr PMIID IID_ITABLEATTRACCESSOR{0x1F31A};  // cell overrides of a table model
constexpr PMIID IID_ITABLECOMMANDS{0x1F31B};
constexpr PMIID IID_ITABLEATTRREPORT{0x1F31C};
constexpr PMIID IID_ICELLOVERRIDESCMDDATA{0x1F31D};
constexpr PMIID IID_IKEPTTEXTATTR{0x1F31E};  // an absent plug-in's attribute, kept as bytes
constexpr PMIID IID_INEWTABLECMDDATA{0x1F30F};
constexpr PMIID IID_IINLINEDATA{0x1F310};
constexpr PMIID IID_IANCHOREDOBJECTDATA{0x1F311};
constexpr PMIID IID_IGRAPHICSTYLEDESCRIPTOR{0x1F312};
constexpr PMIID IID_IPATHGEOMETRY{0x1F313};
constexpr PMIID IID_ILOCKPOSITION{0x1F314};
constexpr PMIID IID_ITEXTWRAPDATA{0x1F315};
// ---- Page-item creation: new splines and text frames, applied attributes, column settings ----
constexpr PMIID IID_ICREATEMULTICOLUMNITEMCMDDATA{0x1F200};
constexpr PMIID IID_IAPPLYGRAPHICATTRIBUTESCMDDATA{0x1F201};
constexpr PMIID IID_ISTROKEALIGNMENTATTR{0x6E8C};            // reads the stroke alignment attribute
constexpr ClassID kCreateMultiColumnItemCmdBoss{0x264};     // a text frame without a parent
constexpr ClassID kFirstBaselineCmdBoss{0x28F};             // IIntData: the first-baseline metric
constexpr ClassID kColumnValueACmdBoss{0x29B};              // IRealData: column value A
constexpr ClassID kColumnValueBCmdBoss{0x2BC};              // IRealData: column value B
constexpr ClassID kSplineItemClass{0x6201};                 // the item class the creation command takes
constexpr ClassID kReplaceWithOvalCmdBoss{0x6216};
constexpr ClassID kStrokeAlignmentAttrBoss{0x6E11};
constexpr ClassID kApplyGraphicAttributesCmdBoss{0x6E4D};
// ---- Page items: swatches, stroke styles, geometry commands, scrap, script labels ----
constexpr PMIID IID_ITRANSFORM{0x1F2C0};            // an item's transform, read over IGeometry
constexpr PMIID IID_ISWATCHLIST{0x1F2C1};           // the document's swatches
constexpr PMIID IID_ICOLORDATA{0x1F2C2};            // a swatch's colour
constexpr PMIID IID_ISTROKESTYLELIST{0x1F2C3};      // the document's own stroke styles
constexpr PMIID IID_ISTROKESTYLEINFO{0x1F2C4};      // a stroke style's name
constexpr PMIID IID_INEWSWATCHCMDDATA{0x1F2C5};
constexpr PMIID IID_ISCRAPITEM{0x1F2C6};            // duplicate and delete commands of an item
constexpr PMIID IID_ICOPYCMDDATA{0x1F2CB};          // the items a duplicate command copied
constexpr PMIID IID_ISETBOUNDINGBOXCMDDATA{0x1F2C8};
constexpr PMIID IID_ITRANSFORMCMDDATA{0x1F2C9};
constexpr PMIID IID_ISCRIPTLABELKEY{0x1F2CA};         // an IStringData: the key of a label command
constexpr PMIID IID_ISCRIPT{0x7703};                // an item's script object (its labels)
constexpr PMIID IID_ISCRIPTOBJECTLINK{0xB30B};      // names the object whose IScript serves
constexpr PMIID IID_IPAGEITEMTYPEUTILS{0x2C38};
constexpr ClassID kSwatchBoss{0x1F2C0};
constexpr ClassID kStrokeStyleBoss{0x1F2C1};        // a document's own stroke style
// The built-in stroke types: class ids with UID 0, in the order of their standard names.
constexpr ClassID kSolidPathStrokerBoss{0x1F2D0};
constexpr ClassID kDashedPathStrokerBoss{0x1F2D1};  // 4x4
constexpr ClassID kDashed3x2PathStrokerBoss{0x1F2D2};
constexpr ClassID kDashDotPathStrokerBoss{0x1F2D3};
constexpr ClassID kDottedPathStrokerBoss{0x1F2D4};
constexpr ClassID kThickThickPathStrokerBoss{0x1F2D5};
constexpr ClassID kThinThickPathStrokerBoss{0x1F2D6};
constexpr ClassID kThickThinPathStrokerBoss{0x1F2D7};
constexpr ClassID kThinThickThinPathStrokerBoss{0x1F2D8};
constexpr ClassID kThickThinThickPathStrokerBoss{0x1F2D9};
constexpr ClassID kTriplePathStrokerBoss{0x1F2DA};
constexpr ClassID kSetBoundingBoxCmdBoss{0x2C26};
constexpr ClassID kTransformCmdBoss{0x2C44};
constexpr ClassID kNewSwatchCmdBoss{0x1F2E0};
constexpr ClassID kDeleteSwatchCmdBoss{0x1F2E1};
constexpr ClassID kNewStrokeStyleCmdBoss{0x1F2E2};
constexpr ClassID kDuplicateCmdBoss{0x1F2E3};
constexpr ClassID kSetScriptLabelCmdBoss{0x1F2E4};
// Dialogs and widgets.
constexpr PMIID IID_ITEXTCONTROLDATA{0x603};         // also the protocol of a widget's text
constexpr PMIID IID_ITRISTATECONTROLDATA{0x62B};     // check boxes, radios and buttons
constexpr PMIID IID_ISTRINGLISTCONTROLDATA{0x637};   // pop-up entries and selection
constexpr PMIID IID_IPMPOINTDATA{0x1016};            // a dialog panel's last window position
constexpr PMIID IID_ICONTROLVIEW{0x1F3C0};
constexpr PMIID IID_IPANELCONTROLDATA{0x1F3C1};
constexpr PMIID IID_IWIDGETPARENT{0x1F3C2};
constexpr PMIID IID_IDROPDOWNLISTCONTROLLER{0x1F3C3};
constexpr PMIID IID_IWINDOW{0x1F3C4};
constexpr PMIID IID_IDIALOG{0x1F3C5};
constexpr PMIID IID_IDIALOGCONTROLLER{0x1F3C6};
constexpr PMIID IID_IDIALOGMGR{0x1F3C7};
constexpr PMIID IID_IDIALOGCREATOR{0x1F3C8};
constexpr PMIID IID_IPANELCREATOR{0x1F3C9};
constexpr PMIID IID_IPANELSWITCHER{0x1F3CA};
// Text links, story locks, composition and the utilities (Utils.h, IHostUtils.h).
constexpr PMIID IID_IFRAMELISTCOMPOSER{0x241};
constexpr PMIID IID_ITEXTUTILS{0x28A};
constexpr PMIID IID_ILAYOUTUTILS{0x832};
constexpr PMIID IID_IITEMLOCKDATA{0x2C50};
constexpr PMIID IID_ISELECTIONUTILS{0x16103};
constexpr PMIID IID_ILAYOUTUIUTILS{0x1D03E};
constexpr PMIID IID_IMASTEROVERRIDELIST{0x1F4C0};
constexpr PMIID IID_IMASTERSPREADUTILS{0x1F4C1};
constexpr PMIID IID_ILOCALCHANGES{0x1F4C2};  // what was changed on an override (IHierarchy.h)
// Text attributes, styles, fonts and languages (value interfaces 0x1B01..0x1B6E and 0x4218
// are ITextAttributes.h's typedefs).
constexpr PMIID IID_IATTRIBUTESTRAND{0x20A};
constexpr PMIID IID_ISTYLEINFO{0x218};
constexpr PMIID IID_IATTRREPORT{0x232};
constexpr PMIID IID_ICOMPOSESCANNER{0x233};
constexpr PMIID IID_ITEXTMODELCMDS{0x2FE};
constexpr PMIID IID_ILANGUAGE{0x2D0C};
constexpr PMIID IID_ILANGUAGELIST{0x2D0D};
constexpr PMIID IID_IFONTFAMILY{0x3E03};
constexpr PMIID IID_IPARASTYLEGROUPMANAGER{0xCA0C};
constexpr PMIID IID_ICHARSTYLEGROUPMANAGER{0xCA0D};
constexpr PMIID IID_ISTYLEGROUPHIERARCHY{0x1F400};
constexpr PMIID IID_ITEXTATTRCMDDATA{0x1F401};
constexpr PMIID IID_ICREATESTYLECMDDATA{0x1F402};
constexpr PMIID IID_INEWSTYLEGROUPCMDDATA{0x1F403};
constexpr PMIID IID_IDOCFONTMGR{0x1F404};
// Drawing (ITextAdornment.h).
constexpr PMIID IID_ITEXTADORNMENT{0x1F4A0};
constexpr PMIID IID_IADORNMENTSHAPE{0x1F4A1};
constexpr PMIID IID_IUICOLORUTILS{0x1F4A2};

// ---- Protocols that are not an interface of their own ----
constexpr PMIID IID_IDOCUMENTCOMMANDS{0x1012};  // document commands on the session's subject

// ---- Classes ----
constexpr ClassID kCompoundCommandBoss{0x1017};
constexpr ClassID kTaggedTextImportFilterBoss{0x8A01};
constexpr ClassID kTextToolBoss{0x1D303};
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
constexpr ClassID kPointerToolBoss{0x1F110};
constexpr ClassID kTextImportProviderBoss{0x1F111};
constexpr ClassID kApplicationBoss{0x1F130};  // plug-ins add their application interfaces here
constexpr ClassID kFontFamilyBoss{0x1F131};
constexpr ClassID kFontBoss{0x1F132};
constexpr ClassID kSignalMgrBoss{0x1F133};
constexpr ClassID kLayoutWidgetBoss{0x1F134};  // a layout view, with its selection
// Story strands, text focus and text utilities (ITextStrands.h).
constexpr ClassID kOwnedItemStrandBoss{0x208};
constexpr ClassID kWaxStrandBoss{0x228};
constexpr ClassID kParagraphStrandBoss{0x233};
constexpr ClassID kTextDataStrandBoss{0x234};
constexpr ClassID kReplaceTextCmdBoss{0x1F240};
constexpr ClassID kCopyStoryRangeCmdBoss{0x1F241};
constexpr ClassID kDeleteStoryCmdBoss{0x1F242};
constexpr ClassID kTextFocusBoss{0x1F243};
constexpr ClassID kUnicodeUtilsBoss{0x1F244};
// Views and selection (ISelectionManager.h): a view's selection and its concrete kinds.
constexpr ClassID kIntegratorSuiteBoss{0x1F430};
constexpr ClassID kLayoutSuiteBoss{0x1F431};
constexpr ClassID kTextSuiteBoss{0x1F432};
constexpr ClassID kTableSuiteBoss{0x1F433};

// Dialogs and widgets.
constexpr ClassID kWidgetBoss{0x1F3C0};
constexpr ClassID kPanelWidgetBoss{0x1F3C1};
constexpr ClassID kClusterPanelWidgetBoss{0x1F3C2};
constexpr ClassID kDialogBoss{0x1F3C3};            // plug-ins derive their dialogs from it
constexpr ClassID kSelectableDialogBoss{0x1F3C4};  // with a panel switcher
constexpr ClassID kButtonWidgetBoss{0x1F3C5};
constexpr ClassID kCheckBoxWidgetBoss{0x1F3C6};
constexpr ClassID kRadioButtonWidgetBoss{0x1F3C7};
constexpr ClassID kStaticTextWidgetBoss{0x1F3C8};
constexpr ClassID kTextEditBoxWidgetBoss{0x1F3C9};
constexpr ClassID kDropDownListWidgetBoss{0x1F3CA};
constexpr ClassID kPictureWidgetBoss{0x1F3CB};
// Text attributes, styles, fonts and languages.
constexpr ClassID kCharAttrStrandBoss{0x235};
constexpr ClassID kParaAttrStrandBoss{0x236};
constexpr ClassID kTextAttrColorBoss{0x1B01};
constexpr ClassID kTextAttrFontStyleBoss{0x1B02};  // face name
constexpr ClassID kTextAttrPointSizeBoss{0x1B03};
constexpr ClassID kTextAttrXGlyphScaleBoss{0x1B06};
constexpr ClassID kTextAttrPairKernMethodBoss{0x1B07};
constexpr ClassID kTextAttrPageNumberPositionBoss{0x1B09};
constexpr ClassID kTextAttrTrackKernBoss{0x1B0B};
constexpr ClassID kTextAttrDropCapCharsBoss{0x1B0D};
constexpr ClassID kTextAttrDropCapLinesBoss{0x1B0E};
constexpr ClassID kTextAttrBaselineShiftBoss{0x1B10};
constexpr ClassID kTextAttrPairKernBoss{0x1B13};
constexpr ClassID kTextAttrYGlyphScaleBoss{0x1B15};
constexpr ClassID kTextAttrIndentLeftBoss{0x1B16};
constexpr ClassID kTextAttrIndentRightBoss{0x1B17};
constexpr ClassID kTextAttrIndentFirstBoss{0x1B18};
constexpr ClassID kTextAttrLeadingBoss{0x1B1B};
constexpr ClassID kTextAttrLanguageBoss{0x1B1D};
constexpr ClassID kTextAttrNoBreakBoss{0x1B24};
constexpr ClassID kTextAttrSpaceBeforeBoss{0x1B26};
constexpr ClassID kTextAttrSpaceAfterBoss{0x1B27};
constexpr ClassID kTextAttrTabsBoss{0x1B29};
constexpr ClassID kTextAttrUnderlineBoss{0x1B2A};
constexpr ClassID kTextAttrFontUIDBoss{0x1B2B};  // font family
constexpr ClassID kTextAttrCapitalModeBoss{0x1B31};
constexpr ClassID kTextAttrKeepTogetherBoss{0x1B38};
constexpr ClassID kTextAttrKeepWithNextBoss{0x1B39};
constexpr ClassID kTextAttrKeepFirstLinesBoss{0x1B3A};
constexpr ClassID kTextAttrKeepLastLinesBoss{0x1B3B};
constexpr ClassID kTextAttrPositionModeBoss{0x1B3C};
constexpr ClassID kTextAttrStrikethruBoss{0x1B3D};
constexpr ClassID kTextAttrKeepLinesBoss{0x1B40};
constexpr ClassID kTextAttrTintBoss{0x1B42};
constexpr ClassID kTextAttrRuleAboveColorBoss{0x1B4C};
constexpr ClassID kTextAttrRuleAboveWeightBoss{0x1B4D};
constexpr ClassID kTextAttrRuleAboveTintBoss{0x1B4E};
constexpr ClassID kTextAttrRuleAboveOffsetBoss{0x1B4F};
constexpr ClassID kTextAttrRuleAboveIndentLBoss{0x1B50};
constexpr ClassID kTextAttrRuleAboveIndentRBoss{0x1B51};
constexpr ClassID kTextAttrRuleAboveModeBoss{0x1B52};
constexpr ClassID kTextAttrRuleBelowColorBoss{0x1B53};
constexpr ClassID kTextAttrRuleBelowWeightBoss{0x1B54};
constexpr ClassID kTextAttrRuleBelowTintBoss{0x1B55};
constexpr ClassID kTextAttrRuleBelowOffsetBoss{0x1B56};
constexpr ClassID kTextAttrRuleBelowIndentLBoss{0x1B57};
constexpr ClassID kTextAttrRuleBelowIndentRBoss{0x1B58};
constexpr ClassID kTextAttrRuleBelowModeBoss{0x1B59};
constexpr ClassID kTextAttrRuleAboveOnBoss{0x1B5C};
constexpr ClassID kTextAttrRuleBelowOnBoss{0x1B5D};
constexpr ClassID kTextAttrGotoNextXBoss{0x1B6A};
constexpr ClassID kTextAttrRuleAboveStrokeTypeBoss{0x1B71};
constexpr ClassID kTextAttrRuleBelowStrokeTypeBoss{0x1B72};
constexpr ClassID kTextAttrAlignmentBoss{0x1B7E};
constexpr ClassID kTextAttrGridAlignmentBoss{0x4266};
constexpr ClassID kTextAttrHyphenationBoss{0x1F400};
constexpr ClassID kTextAttrComposerBoss{0x1F401};
constexpr ClassID kTextAttrRelativeLeadingBoss{0x1F402};  // marks a kept leading as relative; never in styles
constexpr ClassID kStyleBoss{0x1F403};
constexpr ClassID kStyleGroupBoss{0x1F404};
constexpr ClassID kDocFontFamilyBoss{0x1F405};
constexpr ClassID kLanguageBoss{0x1F406};
constexpr ClassID kParagraphComposerBoss{0x1F407};
constexpr ClassID kSingleLineComposerBoss{0x1F408};
constexpr ClassID kMetricsKerningBoss{0x1F409};
constexpr ClassID kOpticalKerningBoss{0x1F40A};
constexpr ClassID kApplyTextAttrCmdBoss{0x1F40B};
constexpr ClassID kClearTextOverridesCmdBoss{0x1F40C};
constexpr ClassID kApplyTextStyleCmdBoss{0x1F40D};
constexpr ClassID kCreateParaStyleCmdBoss{0x1F40E};
constexpr ClassID kCreateCharStyleCmdBoss{0x1F40F};
constexpr ClassID kNewStyleGroupCmdBoss{0x1F410};
// The text after a character carrying it starts in the next frame or on the next page
// (ITextAttrBreakMode, as the start break).
constexpr ClassID kTextAttrEndBreakBoss{0x1F411};

// Command classes.
constexpr ClassID kCloseDocCmdBoss{0xE06};
constexpr ClassID kApplyMasterSpreadCmdBoss{0x140D};
// Pages and spreads added, and the compound commands inside which masters are applied in a
// batch or story locks audited.
constexpr ClassID kNewSpreadCmdBoss{0x505};       // 1285
constexpr ClassID kNewPageCmdBoss{0x508};         // 1288
constexpr ClassID kArrangeSpreadCmdBoss{0x534};   // 1332
constexpr ClassID kShowSpreadCmdBoss{0x53A};      // 1338: a layout view shows a page
constexpr ClassID kMasterBatchCmdBoss{0x52B};     // 1323
constexpr ClassID kMasterBatch2CmdBoss{0x140F};   // 5135
constexpr ClassID kLockAuditCmdBoss{0x2D7};       // 727
constexpr ClassID kNewDocCmdBoss{0x1F120};
constexpr ClassID kOpenLayoutCmdBoss{0x1F121};
constexpr ClassID kSetDocNameCmdBoss{0x1F122};
constexpr ClassID kNewLayerCmdBoss{0x1F123};
constexpr ClassID kMoveToLayerCmdBoss{0x1F124};  // the hierarchy's add/move command
constexpr ClassID kGroupCmdBoss{0x1F125};
constexpr ClassID kOverrideMasterPageItemCmdBoss{0x1F126};
constexpr ClassID kSetRulerPrefsCmdBoss{0x1F127};
constexpr ClassID kNewFrameCmdBoss{0x1F128};
constexpr ClassID kDeleteCmdBoss{0x1F129};
constexpr ClassID kOpenDocCmdBoss{0x1F12A};
constexpr ClassID kNewMasterSpreadCmdBoss{0x1F12C};
constexpr ClassID kInsertTextCmdBoss{0x1F12D};
constexpr ClassID kDeleteTextCmdBoss{0x1F12E};
constexpr ClassID kAddPageItemAdornmentCmdBoss{0x2C3B};     // 11323
constexpr ClassID kRemovePageItemAdornmentCmdBoss{0x2C3C};  // 11324

// Page-item content.
constexpr ClassID kImageItemBoss{0x1F300};
constexpr ClassID kPDFItemBoss{0x1F301};  // an image item of a placed PDF page
constexpr ClassID kDataLinkBoss{0x1F302};
constexpr ClassID kTableModelBoss{0x1F303};
constexpr ClassID kTableFrameBoss{0x1F304};
constexpr ClassID kInlineBoss{0x1F305};
constexpr ClassID kStoryThreadBoss{0x1F306};  // a thread asked for, not kept
constexpr ClassID kVerticalJustificationCmdBoss{0x299};
constexpr ClassID kInlineInsertCmdBoss{0x20A};
constexpr ClassID kAnchoredObjectSettingsCmdBoss{0x2D4};
constexpr ClassID kMoveImageCmdBoss{0x2C04};
constexpr ClassID kLockPositionCmdBoss{0x2C21};
constexpr ClassID kSetMatrixCmdBoss{0x2C27};
constexpr ClassID kFitFrameToContentCmdBoss{0x2C29};
constexpr ClassID kFitContentToFrameCmdBoss{0x2C2A};
constexpr ClassID kFitContentPropCmdBoss{0x2C2B};
constexpr ClassID kCenterContentCmdBoss{0x2C2C};
constexpr ClassID kTextInsetCmdBoss{0x370E};
constexpr ClassID kImportResourceCmdBoss{0x730A};
constexpr ClassID kReplaceCmdBoss{0x7313};
constexpr ClassID kNewTableCmdBoss{0x1F310};
constexpr ClassID kInsertTableRowsCmdBoss{0x1F311};
constexpr ClassID kSetCellTextCmdBoss{0x1F312};
constexpr ClassID kRecomposeTableCmdBoss{0x1F313};
constexpr ClassID kCellOverridesCmdBoss{0x1F31A};  // the table model; ICellOverridesCmdData
constexpr ClassID kKeptTextAttrBoss{0x1F31C};      // an absent plug-in's attribute in a list
constexpr ClassID kSetTextWrapCmdBoss{0x1F314};
constexpr ClassID kCornerEffect2{0x5A15};
constexpr ClassID kCornerEffect3{0x5A16};
constexpr ClassID kCornerEffect4{0x5A18};
// Text links, story locks, composition and the utilities.
constexpr ClassID kLinkTextFramesCmdBoss{531};  // items: the frame before, the frame after
constexpr ClassID kRecomposeCmdBoss{657};       // IUIDData: the frame to recompose through
constexpr ClassID kSetStoryLockCmdBoss{11298};  // items: the story; IBoolData: lock
constexpr ClassID kUtilsBoss{0x1F4C0};          // the host's utility interfaces

// ---- Change ids (the class space: a command announces its change under its class) ----
constexpr ClassID kTextLinkChangedMessage{516};
constexpr ClassID kTextFrameComposedMessage{554};
constexpr ClassID kBeforeDoMessageBoss{4101};
constexpr ClassID kAfterDoMessageBoss{4102};
constexpr ClassID kBeforeDoMessage2{4109};
constexpr ClassID kAfterDoMessage2{4110};
constexpr ClassID kMasterSpreadsCreatedMessage{5124};
constexpr ClassID kMasterItemsOverriddenMessage{5126};
constexpr ClassID kItemsCopiedMessage{11289};
constexpr ClassID kSelectionChangedMessage{0x1F140};  // on a selection's subject
constexpr ClassID kShownPageChangedMessage{0x1F434};  // on a layout view's subject
// Widgets.
constexpr ClassID kTrueStateMessage{0x768};          // turned on, or a button pressed
constexpr ClassID kTextChangedMessage{0x774};
constexpr ClassID kFalseStateMessage{0x1F3D0};
constexpr ClassID kListChangedMessage{0x1F3D1};
constexpr ClassID kPopupChangeStateMessage{0x1F3D2};

// ---- Services ----
constexpr ServiceID kNewDocSignalResponderService{3595};
constexpr ServiceID kOpenDocSignalResponderService{3598};
constexpr ServiceID kDocResponderService{3599};
constexpr ServiceID kImportProviderService{0x7301};
constexpr ServiceID kComposerService{0x201};
constexpr ServiceID kKerningMethodService{0x202};
constexpr ServiceID kErrorStringService{0x1F1D0};
constexpr ServiceID kStartupShutdownService{0x1F1E0};
constexpr ServiceID kPrefsPanelService{0x43A00};  // creators of the preferences dialog's panels

// ---- Implementations plug-ins name in their classes ----
constexpr ImplementationID kCSubjectImpl{0x1F101};  // the host's subject (ISubject)
constexpr ImplementationID kOverrideMasterPageItemDataImpl{0x1F17B};
constexpr ImplementationID kBoolDataImpl{0x1F120};
constexpr ImplementationID kIntDataImpl{0x1F121};
constexpr ImplementationID kUIDDataImpl{0x1F122};
constexpr ImplementationID kRealDataImpl{0x1F123};
constexpr ImplementationID kStringDataImpl{0x1F124};
constexpr ImplementationID kPersistBoolDataImpl{0x1F130};
constexpr ImplementationID kPersistIntDataImpl{0x1F131};
constexpr ImplementationID kPersistUIDDataImpl{0x1F132};
constexpr ImplementationID kPersistRealDataImpl{0x1F133};
constexpr ImplementationID kPersistStringDataImpl{0x1F134};
